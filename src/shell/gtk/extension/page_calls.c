/* A page's large calls (a whole notebook saved or loaded): the arguments and the answer each
 * cross between the web process and the program as a sealed memory file, one copy each way,
 * where the engine's channels move a notebook's megabytes at a few tens of megabytes a second.
 * The program checks such a call as it checks a posted one: the window's call token, an
 * application command, a size cap. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "page_extension.h"
#include "page_messages.h"

/* The bytes, in a new memory file sealed against any change; -1 when that fails. */
static int sealed_file_of(const guint8* data, gsize length) {
  int fd = memfd_create(VELLUMRY_LARGE_CALL_FILE, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      close(fd);
      return -1;
    }
    data += written;
    length -= (gsize)written;
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* The answer's bytes as a new Uint8Array, or null. Read into the engine's own buffer: it keeps
 * array buffers in a region of its own and refuses one over outside memory. */
static JSCValue* answer_bytes(JSCContext* context, WebKitUserMessage* answer) {
  GUnixFDList* files = answer ? webkit_user_message_get_fd_list(answer) : NULL;
  if (files == NULL || g_unix_fd_list_get_length(files) != 1) return jsc_value_new_null(context);
  int fd = g_unix_fd_list_get(files, 0, NULL);
  if (fd < 0) return jsc_value_new_null(context);
  struct stat status;
  JSCValue* array = NULL;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, (gsize)status.st_size);
    gsize length = 0;
    guint8* data = jsc_value_typed_array_get_data(array, &length);
    gsize at = 0;
    while (at < length) {
      ssize_t got = pread(fd, data + at, length - at, (off_t)at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      at += (gsize)got;
    }
    if (at < length) g_clear_object(&array);
  }
  close(fd);
  return array != NULL ? array : jsc_value_new_null(context);
}

static void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  JSCValue* done = data;
  WebKitUserMessage* answer = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, NULL);
  JSCContext* context = jsc_value_get_context(done);
  JSCValue* bytes = answer_bytes(context, answer);
  JSCValue* returned = jsc_value_function_call(done, JSC_TYPE_VALUE, bytes, G_TYPE_NONE);
  /* The page's own callback reports its failures itself. */
  jsc_context_clear_exception(context);
  g_clear_object(&returned);
  g_object_unref(bytes);
  g_clear_object(&answer);
  g_object_unref(done);
}

gboolean page_large_call(JSCValue* token, JSCValue* command, JSCValue* bytes, JSCValue* done, gpointer page) {
  if (!jsc_value_is_string(token) || !jsc_value_is_string(command) || !jsc_value_is_function(done) ||
      !jsc_value_is_typed_array(bytes) || jsc_value_typed_array_get_type(bytes) != JSC_TYPED_ARRAY_UINT8) {
    return FALSE;
  }
  gsize length = 0;
  const guint8* data = jsc_value_typed_array_get_data(bytes, &length);
  int fd = sealed_file_of(data, length);
  if (fd < 0) return FALSE;
  GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1); /* takes the descriptor */
  char* token_text = jsc_value_to_string(token);
  char* command_text = jsc_value_to_string(command);
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      VELLUMRY_LARGE_CALL_MESSAGE, g_variant_new("(ss)", token_text, command_text), files);
  g_free(token_text);
  g_free(command_text);
  g_object_unref(files);
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), message, NULL, on_answer, g_object_ref(done));
  return TRUE;
}

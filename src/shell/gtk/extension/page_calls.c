/* A page's large calls (a whole notebook saved or loaded): the arguments and the answer each
 * cross between the web process and the program as a sealed memory file, one copy each way,
 * where the engine's channels move a notebook's megabytes at a few tens of megabytes a second.
 * The program checks such a call as it checks a posted one: the window's call token, an
 * application command, a size cap. Written against the engine's C API, which reads the pieces
 * of a document in place: the page never joins them into one buffer, and they are written into
 * the memory file on a thread of their own while the page goes on. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "page_extension.h"
#include "page_messages.h"

/* Writes every byte of `pieces`, IOV_MAX at a time. */
static gboolean write_pieces(int fd, struct iovec* pieces, size_t count) {
  while (count > 0) {
    ssize_t written = writev(fd, pieces, count < IOV_MAX ? (int)count : IOV_MAX);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return FALSE;
    size_t left = (size_t)written;
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      pieces += 1;
      count -= 1;
    }
    if (count > 0) {
      pieces->iov_base = (char*)pieces->iov_base + left;
      pieces->iov_len -= left;
    }
  }
  return TRUE;
}

/* The bytes, in a new memory file sealed against any change; -1 when that fails. */
static int sealed_file_of(struct iovec* pieces, size_t count) {
  int fd = memfd_create(VELLUMRY_LARGE_CALL_FILE, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (!write_pieces(fd, pieces, count) ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* A Uint8Array's bytes, or FALSE for any other value. */
static gboolean bytes_of(JSContextRef context, JSValueRef value, struct iovec* piece) {
  JSValueRef exception = NULL;
  if (JSValueGetTypedArrayType(context, value, &exception) != kJSTypedArrayTypeUint8Array || exception) return FALSE;
  JSObjectRef array = JSValueToObject(context, value, &exception);
  if (array == NULL || exception) return FALSE;
  char* base = JSObjectGetTypedArrayBytesPtr(context, array, &exception);
  if (exception) return FALSE;
  piece->iov_base = base + JSObjectGetTypedArrayByteOffset(context, array, &exception);
  piece->iov_len = JSObjectGetTypedArrayByteLength(context, array, &exception);
  return exception == NULL && (base != NULL || piece->iov_len == 0);
}

/* The pieces of an array of Uint8Arrays, or NULL. */
static struct iovec* pieces_of(JSContextRef context, JSObjectRef array, size_t* count) {
  JSValueRef exception = NULL;
  JSStringRef length_name = JSStringCreateWithUTF8CString("length");
  double length = JSValueToNumber(context, JSObjectGetProperty(context, array, length_name, &exception), &exception);
  JSStringRelease(length_name);
  if (exception || !(length >= 0 && length < 1e9)) return NULL;
  *count = (size_t)length;
  struct iovec* pieces = g_new(struct iovec, *count + 1);
  for (size_t i = 0; i < *count; i += 1) {
    JSValueRef piece = JSObjectGetPropertyAtIndex(context, array, (unsigned)i, &exception);
    if (exception || !bytes_of(context, piece, &pieces[i])) {
      g_free(pieces);
      return NULL;
    }
  }
  return pieces;
}

/* A string argument as UTF-8, or NULL. */
static char* text_of(JSContextRef context, JSValueRef value) {
  if (!JSValueIsString(context, value)) return NULL;
  JSStringRef string = JSValueToStringCopy(context, value, NULL);
  if (string == NULL) return NULL;
  size_t size = JSStringGetMaximumUTF8CStringSize(string);
  char* text = g_malloc(size);
  JSStringGetUTF8CString(string, text, size);
  JSStringRelease(string);
  return text;
}

/* A call on its way: its pieces are written into the memory file on another thread, then the
 * message goes out and the answer comes back on the page's thread. */
typedef struct {
  WebKitWebPage* page;
  JSGlobalContextRef context;
  JSObjectRef parts; /* protected while its pieces are written: it keeps them alive */
  JSObjectRef done;  /* protected until it is called */
  struct iovec* pieces;
  size_t count;
  char* token;
  char* command;
  int fd;
} PendingCall;

static void free_call(PendingCall* call) {
  g_free(call->pieces);
  g_free(call->token);
  g_free(call->command);
  g_free(call);
}

static void end_call(PendingCall* call, JSValueRef answer) {
  /* The page's own callback reports its failures itself. */
  JSObjectCallAsFunction(call->context, call->done, NULL, 1, &answer, NULL);
  JSValueUnprotect(call->context, call->done);
  JSGlobalContextRelease(call->context);
  g_object_unref(call->page);
  free_call(call);
}

/* The answer's bytes as a new Uint8Array, or null. Read into the engine's own buffer: it keeps
 * array buffers in a region of its own and refuses one over outside memory. */
static JSValueRef answer_bytes(JSContextRef context, WebKitUserMessage* answer) {
  GUnixFDList* files = answer ? webkit_user_message_get_fd_list(answer) : NULL;
  if (files == NULL || g_unix_fd_list_get_length(files) != 1) return JSValueMakeNull(context);
  int fd = g_unix_fd_list_get(files, 0, NULL);
  if (fd < 0) return JSValueMakeNull(context);
  JSValueRef result = JSValueMakeNull(context);
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    JSValueRef exception = NULL;
    size_t length = (size_t)status.st_size;
    JSObjectRef array = JSObjectMakeTypedArray(context, kJSTypedArrayTypeUint8Array, length, &exception);
    char* data = array && !exception ? JSObjectGetTypedArrayBytesPtr(context, array, &exception) : NULL;
    size_t at = 0;
    while (data != NULL && at < length) {
      ssize_t got = pread(fd, data + at, length - at, (off_t)at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      at += (size_t)got;
    }
    if (data != NULL && at == length) result = array;
  }
  close(fd);
  return result;
}

static void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  PendingCall* call = data;
  WebKitUserMessage* answer = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, NULL);
  JSValueRef bytes = answer_bytes(call->context, answer);
  g_clear_object(&answer);
  end_call(call, bytes);
}

/* The pieces stay where the engine keeps them: JSObjectGetTypedArrayBytesPtr locks each buffer
 * against being detached, the engine never moves them, and `parts` keeps them alive. */
static void write_pieces_in_thread(GTask* task, gpointer source, gpointer data, GCancellable* cancellable) {
  (void)source;
  (void)cancellable;
  PendingCall* call = data;
  call->fd = sealed_file_of(call->pieces, call->count);
  g_task_return_boolean(task, TRUE);
}

static void on_pieces_written(GObject* source, GAsyncResult* result, gpointer data) {
  (void)source;
  (void)result;
  PendingCall* call = data;
  JSValueUnprotect(call->context, call->parts);
  g_clear_pointer(&call->pieces, g_free);
  if (call->fd < 0) {
    end_call(call, JSValueMakeNull(call->context));
    return;
  }
  GUnixFDList* files = g_unix_fd_list_new_from_array(&call->fd, 1); /* takes the descriptor */
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      VELLUMRY_LARGE_CALL_MESSAGE, g_variant_new("(ss)", call->token, call->command), files);
  g_object_unref(files);
  webkit_web_page_send_message_to_view(call->page, message, NULL, on_answer, call);
}

/* (token, command, pieces, done): answers false when the call could not be sent at all. */
static JSValueRef large_call(JSContextRef context, JSObjectRef function, JSObjectRef self, size_t count,
                             const JSValueRef arguments[], JSValueRef* exception) {
  (void)self;
  (void)exception;
  WebKitWebPage* page = JSObjectGetPrivate(function);
  if (page == NULL || count != 4 || !JSValueIsObject(context, arguments[3]) || !JSValueIsArray(context, arguments[2])) {
    return JSValueMakeBoolean(context, false);
  }
  JSObjectRef done = JSValueToObject(context, arguments[3], NULL);
  JSObjectRef parts = JSValueToObject(context, arguments[2], NULL);
  if (done == NULL || parts == NULL || !JSObjectIsFunction(context, done)) return JSValueMakeBoolean(context, false);
  PendingCall* call = g_new0(PendingCall, 1);
  call->fd = -1;
  call->pieces = pieces_of(context, parts, &call->count);
  call->token = text_of(context, arguments[0]);
  call->command = text_of(context, arguments[1]);
  if (call->pieces == NULL || call->token == NULL || call->command == NULL) {
    free_call(call);
    return JSValueMakeBoolean(context, false);
  }
  call->page = g_object_ref(page);
  call->context = JSGlobalContextRetain(JSContextGetGlobalContext(context));
  call->parts = parts;
  call->done = done;
  JSValueProtect(context, parts);
  JSValueProtect(context, done);
  GTask* task = g_task_new(NULL, NULL, on_pieces_written, call);
  g_task_set_task_data(task, call, NULL);
  g_task_run_in_thread(task, write_pieces_in_thread);
  g_object_unref(task);
  return JSValueMakeBoolean(context, true);
}

JSObjectRef page_large_call_function(JSContextRef context, WebKitWebPage* page) {
  static JSClassRef function_class;
  if (function_class == NULL) {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "VellumryLargeCall";
    definition.callAsFunction = large_call;
    function_class = JSClassCreate(&definition);
  }
  return JSObjectMake(context, function_class, page);
}

/* A page's large calls (a whole notebook saved or loaded): the arguments and the answer each
 * cross between the web process and the program as a sealed memory file, one copy each way,
 * where the engine's channels move a notebook's megabytes at a few tens of megabytes a second.
 * The program checks such a call as it checks a posted one: the window's call token, an
 * application command, a size cap. Written against the engine's C API, which reads the pieces
 * of a document in place: the page never joins them into one buffer. */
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
static struct iovec* pieces_of(JSContextRef context, JSValueRef value, size_t* count) {
  JSValueRef exception = NULL;
  if (!JSValueIsArray(context, value)) return NULL;
  JSObjectRef array = JSValueToObject(context, value, &exception);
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

typedef struct {
  JSGlobalContextRef context;
  JSObjectRef done;
} PendingCall;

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
  /* The page's own callback reports its failures itself. */
  JSObjectCallAsFunction(call->context, call->done, NULL, 1, &bytes, NULL);
  g_clear_object(&answer);
  JSValueUnprotect(call->context, call->done);
  JSGlobalContextRelease(call->context);
  g_free(call);
}

/* (token, command, pieces, done): answers false when the call could not be sent at all. */
static JSValueRef large_call(JSContextRef context, JSObjectRef function, JSObjectRef self, size_t count,
                             const JSValueRef arguments[], JSValueRef* exception) {
  (void)self;
  (void)exception;
  WebKitWebPage* page = JSObjectGetPrivate(function);
  if (page == NULL || count != 4 || !JSValueIsObject(context, arguments[3])) return JSValueMakeBoolean(context, false);
  JSObjectRef done = JSValueToObject(context, arguments[3], NULL);
  size_t piece_count = 0;
  struct iovec* pieces =
      done != NULL && JSObjectIsFunction(context, done) ? pieces_of(context, arguments[2], &piece_count) : NULL;
  char* token = text_of(context, arguments[0]);
  char* command = text_of(context, arguments[1]);
  int fd = pieces != NULL && token != NULL && command != NULL ? sealed_file_of(pieces, piece_count) : -1;
  g_free(pieces);
  if (fd < 0) {
    g_free(token);
    g_free(command);
    return JSValueMakeBoolean(context, false);
  }
  GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1); /* takes the descriptor */
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(VELLUMRY_LARGE_CALL_MESSAGE, g_variant_new("(ss)", token, command), files);
  g_free(token);
  g_free(command);
  g_object_unref(files);
  PendingCall* call = g_new(PendingCall, 1);
  call->context = JSGlobalContextRetain(JSContextGetGlobalContext(context));
  call->done = done;
  JSValueProtect(context, done);
  webkit_web_page_send_message_to_view(page, message, NULL, on_answer, call);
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

/* The module WebKit loads into each web process. It gives the page one function,
 * window.__VELLUMRY_RELEASE_MEMORY__(), that has the script engine collect what the page let go.
 * A page at rest allocates nothing, and the engine collects only as allocation goes on: the
 * megabytes of a large notebook's load or save would otherwise stay resident while the user
 * reads. The page calls it once its large texts are let go; a collection is all it does. */
#include <dlfcn.h>

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

/* The engine's synchronous full collection, which it exports for its own test tools but does
 * not declare in its public headers; looked up at load so that an engine without it still
 * loads this module. */
typedef void (*CollectNow)(JSContextRef);
static CollectNow collect_now;

static void release_memory(gpointer page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(page));
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  /* A full collection and sweep within this call: about 15 ms with 10,000 notes in the page.
   * The public call is only a hint, whose collection runs on the engine's own timer, often
   * before the page has let go of what it should collect and then not again for minutes. */
  if (collect_now != NULL) {
    collect_now(context);
    return;
  }
  /* Ten hints bring the timer's collection to a few seconds. */
  for (int i = 0; i < 10; i += 1) JSGarbageCollect(context);
}

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  (void)data;
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* function = jsc_value_new_function(context, "__VELLUMRY_RELEASE_MEMORY__", G_CALLBACK(release_memory), page,
                                              NULL, G_TYPE_NONE, 0);
  /* Neither writable, enumerable nor configurable: the page's scripts cannot put another in its place. */
  jsc_value_object_define_property_data(global, "__VELLUMRY_RELEASE_MEMORY__", (JSCValuePropertyFlags)0, function);
  g_object_unref(function);
  g_object_unref(global);
  g_object_unref(context);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  (void)extension;
  /* POSIX's way to take a function's address from dlsym without a cast ISO C leaves undefined. */
  *(void**)&collect_now = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   NULL);
}

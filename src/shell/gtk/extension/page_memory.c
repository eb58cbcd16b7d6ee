/* The module WebKit loads into each web process. It gives the page one function,
 * window.__VELLUMRY_RELEASE_MEMORY__(), that asks the script engine for a full collection.
 * A page at rest allocates nothing, and the engine collects only as allocation goes on: the
 * megabytes of a large notebook's load or save would otherwise stay resident while the user
 * reads. The page calls it once its large texts are let go; a collection is all it does. */
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

static void release_memory(gpointer page) {
  /* Each call is a hint: the collection runs later on the engine's own timer, sooner the
   * more it is told was let go. One call left a page at rest waiting half a minute or more;
   * ten bring it to a few seconds. Nothing is collected inside this call. */
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(page));
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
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
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   NULL);
}

/* The module WebKit loads into each web process: it gives the main frame of each page the
 * functions of page_extension.h, out of reach of the pages' scripts to replace. */
#include "page_extension.h"

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  (void)data;
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* release = jsc_value_new_function(context, "__VELLUMRY_RELEASE_MEMORY__", G_CALLBACK(page_memory_release),
                                             page, NULL, G_TYPE_NONE, 0);
  /* Neither writable, enumerable nor configurable: the page's scripts cannot put another in its place. */
  jsc_value_object_define_property_data(global, "__VELLUMRY_RELEASE_MEMORY__", (JSCValuePropertyFlags)0, release);
  g_object_unref(release);
  g_object_unref(global);
  g_object_unref(context);

  /* Not writable nor enumerable, but configurable: the program's own first script takes it out
   * of the page's sight. */
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef engine = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSStringRef name = JSStringCreateWithUTF8CString("__VELLUMRY_LARGE_CALL__");
  JSObjectSetProperty(engine, JSContextGetGlobalObject(engine), name, page_large_call_function(engine, page),
                      kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, NULL);
  JSStringRelease(name);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  (void)extension;
  page_memory_init();
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   NULL);
}

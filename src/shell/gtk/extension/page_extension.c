/* The module WebKit loads into each web process: it gives the main frame of each page the
 * functions of page_extension.h, out of reach of the pages' scripts to replace. */
#include "page_extension.h"

/* Neither writable nor enumerable; configurable only so that the program's own first script
 * can take a function out of the page's sight. */
static void define_function(JSCValue* global, const char* name, JSCValue* function, gboolean configurable) {
  jsc_value_object_define_property_data(
      global, name, configurable ? JSC_VALUE_PROPERTY_CONFIGURABLE : (JSCValuePropertyFlags)0, function);
  g_object_unref(function);
}

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  (void)data;
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  define_function(global, "__VELLUMRY_RELEASE_MEMORY__",
                  jsc_value_new_function(context, "__VELLUMRY_RELEASE_MEMORY__", G_CALLBACK(page_memory_release), page,
                                         NULL, G_TYPE_NONE, 0),
                  FALSE);
  define_function(
      global, "__VELLUMRY_LARGE_CALL__",
      jsc_value_new_function(context, "__VELLUMRY_LARGE_CALL__", G_CALLBACK(page_large_call), page, NULL,
                             G_TYPE_BOOLEAN, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE),
      TRUE);
  g_object_unref(global);
  g_object_unref(context);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  (void)extension;
  page_memory_init();
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   NULL);
}

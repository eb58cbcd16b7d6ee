/* The page's collection call. A page at rest allocates nothing, and the engine collects only
 * as allocation goes on: the megabytes of a large notebook's load or save would otherwise stay
 * resident while the user reads. The page calls it once its large texts are let go. */
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>

#include "page_extension.h"

/* The engine's synchronous full collection, which it exports for its own test tools but does
 * not declare in its public headers; looked up at load so that an engine without it still
 * loads this module. */
typedef void (*CollectNow)(JSContextRef);
static CollectNow collect_now;

void page_memory_init(void) {
  /* POSIX's way to take a function's address from dlsym without a cast ISO C leaves undefined. */
  *(void**)&collect_now = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
}

void page_memory_release(gpointer page) {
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

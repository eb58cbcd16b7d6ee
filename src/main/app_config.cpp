/*
 * Assembles the context the shell starts with from compiled-in names, embedded assets and a short
 * list of permitted event commands. The build can run on a thread with a larger stack, and the
 * result is then moved back to the caller.
 */
#include "main/app_config.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "main/caller_checks.hpp"
#include "platform/big_stack_thread.hpp"
#include "shell/core_script.hpp"

namespace vellumry {

shell::AppContext build_app_context(const assets::AssetTable& assets) {
  shell::AppContext context;
  context.identifier = kIdentifier;
  context.scheme = std::string(kAppScheme);
  context.entry_host = kAppHost;
  if (auto icon = assets.read("/brand/vellumry-favicon.ico")) {
    context.default_window_icon = std::move(*icon);
  } else {
    std::fprintf(stderr, "warning: the window icon is missing from the embedded assets\n");
  }
  // Only a pointer is kept, so the asset table must outlive the context.
  context.assets = &assets;
  // Pages may subscribe to events only in the notebook window and the sticky-note windows.
  context.capability = {
      {"event.listen", true, {"main", "sticky-*"}},
      {"event.unlisten", true, {"main", "sticky-*"}},
  };
  context.global_scripts = {std::string(shell::core_script())};
  return context;
}

shell::AppContext create_context_on_big_stack(const assets::AssetTable& assets) {
  std::optional<shell::AppContext> built;
  bool failed = false;
  auto started = platform::run_on_thread_with_stack(std::size_t{8} * 1024 * 1024, "context-build", [&] {
    // An exception that left a thread's function would end the process through std::terminate, so
    // it is turned into a flag. Reading the flag and the result afterwards relies on the call
    // returning only once this body has finished.
    try {
      built = build_app_context(assets);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "the application context failed during creation: %s\n", error.what());
      failed = true;
    }
  });
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", started.error().text().c_str());
    std::exit(101);
  }
  if (failed || !built) std::exit(101);
  return std::move(*built);
}

}  // namespace vellumry

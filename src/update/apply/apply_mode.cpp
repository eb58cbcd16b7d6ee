/*
 * Runs one update job on a thread of its own while the calling thread runs the loop of the window
 * that shows its phase. Status words travel from the apply through update_status_reporter to the
 * window; the exit code travels back through a promise, which the calling thread waits for even
 * after the loop has ended. When no shell can be built, the same apply runs on the calling thread
 * without a window. The shared loop_running flag tells report_failure whether the loop can still
 * show its box.
 */
#include "update/apply/apply_mode.hpp"

#include <future>
#include <iostream>
#include <thread>

#include "common/url.hpp"
#include "update/apply/progress_page.hpp"
#include "update/apply/staged_apply.hpp"
#include "update/installed/identity.hpp"

namespace vellumry::update {
namespace {

constexpr const char* kLabel = "update";

// The words that have a page of their own. A word outside this list leaves the page as it is.
bool is_progress_word(std::string_view word) {
  for (const char* known : {"starting", "preparing", "waiting", "installing", "opening", "restoring"}) {
    if (word == known) return true;
  }
  return false;
}

// Shows the failure box on the loop's thread while the loop runs (GTK is not
// thread-safe), waiting for the user to dismiss it; after the loop ended, here.
void report_failure(const std::shared_ptr<shell::App>& app, const std::shared_ptr<std::atomic<bool>>& loop_running,
                    const ApplyModeDeps& deps, const std::string& text) {
  if (!app || !loop_running->load()) {
    deps.report_error(kUpdateFailedCaption, text);
    return;
  }
  auto shown = std::make_shared<std::promise<void>>();
  auto done = shown->get_future();
  app->post([&deps, text, shown] {
    deps.report_error(kUpdateFailedCaption, text);
    shown->set_value();
  });
  // A loop that ends before it ran the box drops the task; the box then shows here.
  while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (!loop_running->load()) {
      // The task may have started just before the loop ended, so it gets another 200 ms to finish
      // before the box is shown from this thread.
      if (done.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        deps.report_error(kUpdateFailedCaption, text);
      }
      return;
    }
  }
}

}  // namespace

shell::WindowSpec update_window_spec(const std::string& start_url) {
  shell::WindowSpec spec;
  spec.label = kLabel;
  spec.url = start_url;
  spec.title = "Updating Vellumry";
  spec.width = 400;
  spec.height = 176;
  spec.resizable = false;
  spec.decorations = false;
  spec.closable = false;
  spec.center = true;
  spec.visible = true;
  spec.data_dir.clear();  // ephemeral: the window keeps nothing on disk
  return spec;
}

Status apply_update(const std::string& job_id, const std::filesystem::path& data_dir, const ApplyModeDeps& deps,
                    std::function<void(std::string_view)> report) {
  ApplyOptions options;
  options.installation = update::installation_identity(data_dir);
  options.health_limit = deps.health_limit;
  options.report = std::move(report);
  options.timings = deps.timings;
  options.checkpoint = deps.checkpoint;
  auto executable = deps.executable_path();
  if (!executable) return fail(executable.error());
  // Loaded with the freshness check on, even if run_apply_update_mode has already loaded the job
  // without it to look at its kind.
  auto job = deps.load_job(data_dir, job_id, /*check_freshness=*/true);
  if (!job) return fail(job.error());
  return apply_loaded_update(*job, *executable, data_dir, options);
}

// "opened" hides the window while the new version settles. If that version then fails, "restoring"
// loads its page and shows the window again, so the user sees the way back too.
void update_status_reporter(shell::App& app, bool has_window, const ApplyModeDeps& deps, std::string_view word) {
  if (!has_window) return;
  if (word == "opened") {
    (void)app.hide(kLabel);
    return;
  }
  if (!is_progress_word(word)) return;
  std::string page = update_progress_page(deps.version, word, deps.icon_svg);
  if (parse_url(page)) (void)app.load_url(kLabel, page);
  if (word == "restoring") (void)app.show(kLabel);
}

int run_apply_update_mode(const std::string& job_id, const std::filesystem::path& data_dir, ApplyModeDeps deps) {
  if (!deps.runtime_available()) {
    auto job = deps.load_job(data_dir, job_id, /*check_freshness=*/false);
    // Without the runtime only an installed job goes on; for another kind, or a job that cannot be
    // loaded, the missing runtime is reported and nothing is applied.
    if (!job || job->kind != update::InstallKind::installed) {
      deps.report_error(kUpdateFailedCaption, deps.missing_runtime_text);
      return 1;
    }
  }
  shell::ShellConfig config;
  config.context = deps.context;
  // The apply thread ends the loop through exit(), so having no window must not end it first.
  config.exit_when_no_window = false;
  auto built = deps.build_shell ? deps.build_shell(std::move(config)) : fail("No window shell.");
  if (!built) {
    auto applied = apply_update(job_id, data_dir, deps, [](std::string_view) {});
    if (!applied) deps.report_error(kUpdateFailedCaption, applied.error());
    return applied ? 0 : 1;
  }
  std::unique_ptr<shell::Shell> shell = std::move(*built);
  auto app = shell->app();
  auto loop_running = std::make_shared<std::atomic<bool>>(true);
  bool has_window = false;
  std::string start = update_progress_page(deps.version, "starting", deps.icon_svg);
  // If the page is no valid URL or the window cannot be created, has_window stays false and the
  // apply runs with its status words ignored.
  if (parse_url(start)) {
    // Window calls belong on the loop's thread; the loop has not started, so this is it.
    has_window = static_cast<bool>(app->create_window(update_window_spec(start)));
  }

  std::promise<int> decided;
  auto code = decided.get_future();
  try {
    // The thread is detached but borrows deps by reference. That holds because this function does
    // not return before the promise is set.
    std::thread([app, has_window, job_id, data_dir, &deps, loop_running, decided = std::move(decided)]() mutable {
      auto applied = apply_update(job_id, data_dir, deps,
                                  [&](std::string_view word) { update_status_reporter(*app, has_window, deps, word); });
      if (has_window) (void)app->hide(kLabel);
      if (!applied) report_failure(app, loop_running, deps, applied.error());
      const int exit_code = applied ? 0 : 1;
      // From here on the calling thread may return and take deps with it, so nothing after this
      // may use deps. The exit below needs only the thread's own copy of app.
      decided.set_value(exit_code);
      app->exit(exit_code);
    }).detach();
  } catch (const std::system_error&) {
    std::cerr << "failed to spawn thread\n";
    return 101;
  }
  (void)shell->run({});
  loop_running->store(false);
  // Only the apply decides: a loop that ended early (no window, say) waits for it.
  return code.get();
}

}  // namespace vellumry::update

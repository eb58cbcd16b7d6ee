#pragma once
// The apply process: started from the staged new executable with the apply switch, it
// applies one update job while a small window shows the phase, and ends the process
// with 0 (applied and confirmed), 1 (failed) or 101 (no apply thread).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"
#include "shell/shell.hpp"
#include "update/apply/apply_options.hpp"

namespace vellumry::update {

inline constexpr const char* kUpdateFailedCaption = "Vellumry update could not finish";

struct ApplyModeDeps {
  std::function<bool()> runtime_available;
  // Builds the window shell; an error runs the apply without a window.
  std::function<Result<std::unique_ptr<shell::Shell>>(shell::ShellConfig)> build_shell;
  shell::AppContext context;
  std::string version;   // this program's release version, shown in the window
  std::string icon_svg;  // the application icon for the pages
  // Loads and checks the job; `check_freshness` false only for the no-runtime check.
  std::function<Result<update::UpdateJob>(const std::filesystem::path& data_dir, const std::string& id,
                                          bool check_freshness)>
      load_job;
  std::function<Result<std::filesystem::path>()> executable_path;
  // The failure box (a line in startup-error.txt in test mode).
  std::function<void(const std::string& caption, const std::string& text)> report_error;
  std::string missing_runtime_text;
  std::chrono::milliseconds health_limit{90'000};
  update::ApplyTimings timings;
  std::function<void(std::string_view step)> checkpoint = [](std::string_view) {};
};

// The whole mode; answers the exit code for the caller to end the process with.
int run_apply_update_mode(const std::string& job_id, const std::filesystem::path& data_dir, ApplyModeDeps deps);

// The apply itself, shared by the window and the headless path.
Status apply_update(const std::string& job_id, const std::filesystem::path& data_dir, const ApplyModeDeps& deps,
                    std::function<void(std::string_view)> report);

// Navigates, hides or shows the update window for one status word.
void update_status_reporter(shell::App& app, bool has_window, const ApplyModeDeps& deps, std::string_view word);

// The update window's description.
shell::WindowSpec update_window_spec(const std::string& start_url);

}  // namespace vellumry::update

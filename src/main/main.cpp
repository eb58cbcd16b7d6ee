// Process entry: decides the folders and the process mode, opens the notebook, starts
// the background work and hands the main thread to the window shell.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "assets/asset_table.hpp"
#include "files/atomic_write.hpp"
#include "files/path_compare.hpp"
#include "files/stale_temps.hpp"
#include "location/move_staging.hpp"
#include "location/notebook_location.hpp"
#include "main/app_config.hpp"
#include "main/app_handle_cell.hpp"
#include "main/app_state.hpp"
#include "main/dispatcher.hpp"
#include "main/main_window.hpp"
#include "main/main_window_close.hpp"
#include "main/notebook_handle.hpp"
#include "main/run_events.hpp"
#include "main/session_lock.hpp"
#include "main/startup_args.hpp"
#include "main/startup_services.hpp"
#include "main/update_startup.hpp"
#include "net/build_config.hpp"
#include "net/http_client.hpp"
#include "platform/desktop_open.hpp"
#include "platform/executable_path.hpp"
#include "platform/folders.hpp"
#include "platform/free_memory.hpp"
#include "platform/gtk/dialogs.hpp"
#include "platform/gtk/folder_picker.hpp"
#include "platform/single_instance.hpp"
#include "platform/startup_report.hpp"
#include "platform/termination_signals.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "snapshot/before_native.hpp"
#include "sticky/sticky_store.hpp"
#include "update/apply/apply_mode.hpp"
#include "update/apply/interrupted_apply.hpp"
#include "update/job/job.hpp"
#include "update/service/updater.hpp"
#include "update/service/wiring.hpp"
#include "vault/vault.hpp"

namespace {

using namespace vellumry;

constexpr const char* kCaption = "Vellumry";

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Background threads are never joined; leave without running their destructors.
  _exit(code);
}

[[noreturn]] void startup_failure(const platform::TestFolder& test_folder, const std::string& text) {
  platform::report_startup_error(kCaption, text, test_folder);
  end_process(1);
}

[[noreturn]] void internal_failure(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  end_process(101);
}

std::vector<std::string> command_line(int argc, char** argv) { return {argv, argv + argc}; }

// The guard's name: the identifier, kept apart per test folder so that test runs never
// hand over to the user's running copy or to each other.
std::string guard_name(const StartupFolders& folders) {
  std::string name = kIdentifier;
  if (!folders.test_mode) return name;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folders.data_dir, ec);
  return name + "-test-" + std::to_string(std::hash<std::string>{}(absolute.string()));
}

std::string current_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

template <typename F>
void start_background(F&& body) {
  try {
    std::thread(std::forward<F>(body)).detach();
  } catch (const std::system_error& error) {
    internal_failure(std::string("A background thread could not be started: ") + error.what());
  }
}

// Writes the module for the web processes into a folder of its own in the private runtime
// folder (WebKit loads every module in the folder it is given). Without it the program runs
// as before, and a page at rest keeps what it freed until it allocates again.
std::optional<std::filesystem::path> write_page_extension() {
  auto runtime = platform::runtime_folder();
  if (!runtime) return std::nullopt;
  const auto folder = *runtime / "page-extension";
  auto written = write_bytes_atomic(folder / shell::kPageExtensionFile, shell::page_extension_module(),
                                    AtomicWriteOptions{.new_file_mode = 0600});
  if (!written) {
    std::fprintf(stderr, "Vellumry: the page module could not be written, so pages keep their freed memory: %s\n",
                 written.error().text().c_str());
    return std::nullopt;
  }
  return folder;
}

constexpr const char* kMissingRuntime =
    "Vellumry needs the WebKitGTK runtime (WebKitGTK 2.40 or newer), which is missing from this computer.\n\n"
    "Install it from your distribution's packages (libwebkit2gtk-4.1-0) and open Vellumry again. "
    "Your notes are not affected.";

// The apply process of an update: the window shell and the runtime check come from here,
// where GTK is linked; the job is loaded through the update job loader.
int apply_update_mode(const std::string& job_id, const std::filesystem::path& data_dir,
                      const Result<update::UpdateTrust>& trust, const platform::TestFolder& test_folder) {
  update::ApplyModeDeps deps;
  deps.runtime_available = shell::webview_runtime_available;
  deps.build_shell = shell::build_gtk_shell;
  deps.context = create_context_on_big_stack(assets::embedded_assets());
  deps.version = update::release_version();
  deps.icon_svg = assets::embedded_assets().read("/favicon.svg").value_or("");
  deps.load_job = [&trust](const std::filesystem::path& data, const std::string& id,
                           bool check_freshness) -> Result<update::UpdateJob> {
    if (!trust) return fail(trust.error());
    return update::load_update_job(data, id, *trust, check_freshness);
  };
  deps.executable_path = platform::executable_path;
  deps.report_error = [test_folder](const std::string& caption, const std::string& message) {
    platform::report_startup_error(caption, message, test_folder);
  };
  deps.missing_runtime_text = kMissingRuntime;
  deps.health_limit = net::build_config().update_health_limit;
  deps.checkpoint = [kill_step = net::build_config().update_apply_kill_step](std::string_view step) {
    if (!kill_step.empty() && step == kill_step) ::kill(::getpid(), SIGKILL);
  };
  return update::run_apply_update_mode(job_id, data_dir, std::move(deps));
}

}  // namespace

int main(int argc, char** argv) {
  platform::map_large_buffers_apart();
  const auto args = command_line(argc, argv);
  // The HTTP library sets itself up before any thread can start a request.
  if (auto network = net::init_http(); !network) internal_failure(network.error());
  const net::BuildConfig& build = net::build_config();
  const auto update_trust = update::compiled_update_trust(build);
  platform::install_gtk_message_box();
  platform::install_gtk_folder_picker();

  // 1. Identity.
  platform::set_app_user_model_id(kIdentifier);

  // 2. Folders.
  const platform::TestFolder test_folder = read_test_folder();
  std::optional<std::filesystem::path> app_data, documents;
  if (!test_folder) {
    app_data = platform::known_folder_path(platform::KnownFolder::ApplicationData);
    documents = platform::known_folder_path(platform::KnownFolder::Documents);
  }
  auto folders = decide_folders(test_folder, app_data, documents);
  if (!folders) {
    startup_failure(test_folder,
                    "The system did not report your Documents or data folder, so Vellumry cannot open your notebook.");
  }
  const bool test_mode = folders->test_mode;

  // 3. Apply mode, decided before the single-instance guard: the apply process starts
  // while the old copy still holds the guard, and must not hand its arguments over.
  if (auto job = arg_with_prefix(args, kApplyUpdateSwitch)) {
    end_process(apply_update_mode(*job, folders->data_dir, update_trust, test_folder));
  }

  // A second launch hands over before it changes anything.
  std::unique_ptr<platform::SingleInstanceGuard> guard;
  if (auto runtime = platform::runtime_folder()) {
    auto acquired = platform::SingleInstanceGuard::acquire(*runtime, guard_name(*folders),
                                                           platform::LaunchRequest{args, current_folder()});
    if (!acquired && acquired.error().kind() == ErrorKind::too_large) {
      // Said on standard error too: such a launch usually comes from a script or a shell.
      std::fprintf(stderr, "Vellumry: %s\n", acquired.error().text().c_str());
      startup_failure(test_folder, acquired.error());
    }
    if (!acquired) {
      startup_failure(test_folder, "Vellumry could not check whether it is already running.\n\n" + acquired.error());
    }
    if (!*acquired) end_process(0);
    guard = std::move(*acquired);
  } else {
    std::fprintf(stderr, "Vellumry: no private runtime folder, so a second launch cannot be handed over.\n");
  }

  // 4. Health confirmation.
  const auto update_health = arg_with_prefix(args, kUpdateHealthSwitch);

  // An update whose apply process was killed is finished or undone before anything else,
  // while this copy holds the guard. When its previous version was moved back under this
  // program's name, that version takes over (and the guard with it).
  if (guard) {
    auto executable = platform::executable_path();
    auto recovered = update::recover_interrupted_apply(
        folders->data_dir,
        update::RecoveringProcess{executable ? std::optional(*executable) : std::nullopt, update_health, {}});
    if (recovered.restart) {
      guard.reset();
      update::start_recovered_version(recovered);
      end_process(0);
    }
  }

  // 5. Web view runtime.
  if (!shell::webview_runtime_available()) {
    if (update_health) end_process(1);
    startup_failure(
        test_folder,
        "Vellumry needs the WebKitGTK runtime (WebKitGTK 2.40 or newer), which is missing from this computer.\n\n"
        "Install it from your distribution's packages (libwebkit2gtk-4.1-0) and open Vellumry again. "
        "Your notes are not affected.");
  }

  // Left behind by writes and moves that a kill or a power loss cut short. Only while this
  // copy holds the guard: no other one can be writing these files or moving the notebook.
  if (guard) {
    location::remove_abandoned_move_staging(folders->data_dir);
    remove_stale_temps(folders->data_dir,
                       {"notebook-location.json", location::kMoveRecordName, "Local State", "sticky-notes.json"});
    remove_stale_temps(snapshot::backups_folder(folders->data_dir), {"before-native.json"});
  }

  // 6. Notebook folder.
  const auto location_file = folders->data_dir / "notebook-location.json";
  std::filesystem::path notebook_dir;
  for (;;) {
    auto resolved = location::resolve_notebook_location(location_file, folders->notebook_candidates);
    if (!resolved) startup_failure(test_folder, "Your notebook folder could not be checked.\n\n" + resolved.error());
    if (resolved->available) {
      notebook_dir = resolved->folder;
      break;
    }
    if (resolved->unusable) {
      // The record of where the notebook is cannot be read: the user decides, and the
      // record is only ever renamed, never deleted.
      auto choice = platform::ask_with_buttons(
          kCaption,
          *resolved->unusable +
              "\n\nTry again once it is fixed, or use the default folder: the notebook in Documents opens, and "
              "that file is kept beside it under a new name; nothing is deleted.",
          {"Try again", "Use the default folder", "Quit"});
      if (!choice || *choice == 2) end_process(0);
      if (*choice == 1) {
        if (auto aside = location::set_aside_notebook_location(location_file); !aside) {
          startup_failure(test_folder, "Your notebook folder could not be checked.\n\n" + aside.error());
        }
      }
      continue;
    }
    auto choice = platform::ask_with_buttons(
        kCaption,
        "Your notebook folder is not available.\n\n" + resolved->folder.string() +
            "\n\nReconnect the drive or network folder, then try again. Using the default folder opens the "
            "notebook in Documents instead; nothing is deleted.",
        {"Try again", "Use the default folder", "Quit"});
    if (!choice || *choice == 2) end_process(0);
    if (*choice == 1) (void)location::reset_notebook_location(location_file);
  }

  // 7. Update service. The guard above keeps a second launch from installing a queued
  // update under a running copy.
  auto app_handle_cell = std::make_shared<AppHandleCell>();
  auto update_startup = start_update_service(UpdateStartupInputs{
      .data_dir = folders->data_dir,
      .notebook_dir = notebook_dir,
      .portable = std::getenv("PORTABLE_EXECUTABLE_FILE") != nullptr,
      .executable = platform::executable_path(),
      .health_switch = update_health.has_value(),
      .trust = update_trust,
      .fetch = update::update_fetch(build),
      .launch = update::update_launcher(),
      .verify_installation = update::installation_check(),
      .app_handle_cell = app_handle_cell,
  });
  if (!update_startup) internal_failure(update_startup.error());
  if (update_startup->installing) end_process(0);
  auto updater = update_startup->updater;
  auto latest_update_status = update_startup->latest_update_status;
  const bool update_state_loaded = update_startup->state_loaded;
  if (update_startup->can_update && !test_mode) start_background([updater] { update_check_loop(updater); });

  // 8. Notebook.
  auto vault = open_notebook(notebook_dir, folders->data_dir, test_folder);
  if (!vault) startup_failure(test_folder, std::string(kNotebookNotOpen) + "\n\n" + vault.error());
  SharedVault shared_vault = std::move(*vault);

  // 9. One-time copy: main goes on once the copy holds the notebook lock.
  {
    std::promise<void> handshake;
    auto signalled = handshake.get_future();
    start_background(
        [sender = std::move(handshake), data_dir = folders->data_dir, notebook_dir, shared_vault]() mutable {
          before_native_snapshot_thread(std::move(sender), data_dir, notebook_dir, shared_vault);
        });
    try {
      signalled.get();
    } catch (const std::future_error&) {
      // The thread ended without signalling; start-up goes on.
    }
  }

  // 10. Web view.
  const auto webview_dir = folders->data_dir / "webview";
  const auto browser_args = debugging_browser_args(test_mode, std::getenv("VELLUMRY_TEST_CDP_PORT"));

  // 11. Sticky layout.
  auto stickies = std::make_shared<Guarded<sticky::StickyStore>>(sticky::load_sticky_notes(folders->data_dir));
  start_background([stickies] { sticky_tick_loop(stickies); });

  // 12. Shell.
  auto state = std::make_shared<AppState>();
  state->vault = shared_vault;
  state->data_dir = folders->data_dir;
  state->install_dir = update_startup->install_dir;
  state->updater = updater;
  state->latest_update_status = latest_update_status;
  state->update_trust = std::make_shared<const update::UpdateTrust>(*update_trust);
  state->sync_origin = std::string(build.account_origin);
  state->stickies = stickies;
  state->webview_dir = webview_dir;
  state->browser_args = browser_args;
  *state->update_health.lock() = update_health;
  state->startup_update_allowed = !test_mode && update_state_loaded && !update_health;
  state->test_folder = test_folder;

  shell::ShellConfig config;
  config.invoke_handler = make_invoke_handler(state);
  config.setup = setup_main_window(MainWindowSetup{
      webview_dir,
      browser_args,
      app_handle_cell,
      [shared_vault] { lock_notebook(shared_vault); },
      [shared_vault](const std::shared_ptr<shell::App>& app) {
        return watch_session_events(make_on_session_lock(app, shared_vault));
      },
      test_folder,
      state->main_close,
  });
  config.context = create_context_on_big_stack(assets::embedded_assets());
  config.context.page_extension_folder = write_page_extension();
  for (const auto& exception : build.page_tls_exceptions) {
    config.context.page_tls_exceptions.push_back({std::string(exception.certificate_pem), std::string(exception.host)});
  }

  auto shell = shell::build_gtk_shell(std::move(config));
  if (!shell) internal_failure("Vellumry could not start: " + shell.error());
  if (guard) {
    std::weak_ptr<shell::App> weak = (*shell)->app();
    guard->set_handler([weak, test_mode](platform::LaunchRequest request) {
      auto app = weak.lock();
      if (!app) return;
      app->post([weak, test_mode, request = std::move(request)] {
        if (auto strong = weak.lock()) on_second_instance(*strong, test_mode, request.args, request.cwd);
      });
    });
  }
  {
    // Logout, shutdown and a kill ask the page to finish its save before the program ends.
    std::weak_ptr<shell::App> weak = (*shell)->app();
    platform::watch_termination_signals([weak, close = state->main_close] {
      if (auto app = weak.lock()) end_program_after_main_close(*app, close);
    });
  }
  auto code = (*shell)->run(make_run_event_handler(shared_vault, stickies));
  if (!code) internal_failure("Vellumry could not open its window: " + code.error());
  end_process(*code);
}

#pragma once
// The notebook window: its settings, its bridge script and its four handlers.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main/app_handle_cell.hpp"
#include "main/main_window_close.hpp"
#include "platform/test_folder.hpp"
#include "shell/shell.hpp"

namespace vellumry {

struct MainWindowSetup {
  std::filesystem::path webview_dir;
  std::optional<std::string> browser_args;
  std::shared_ptr<AppHandleCell> app_handle_cell;
  // Takes the notebook lock, forgets the key and unlocked content, releases the lock.
  std::function<void()> lock_notebook;
  // Starts the session lock and suspend watcher for the new window.
  std::function<Status(const std::shared_ptr<shell::App>&)> watch_session;
  // Set in a test run: the window stays hidden, page downloads land in the folder's
  // "downloads", and links are recorded rather than opened.
  platform::TestFolder test_folder;
  // What the notebook window's close requests and the page's answers share.
  SharedMainWindowClose close = std::make_shared<MainWindowClose>();
};

// The setup step handed to the shell: fills the cell, creates "main", attaches its
// window-event handler and starts the session watcher.
shell::SetupStep setup_main_window(MainWindowSetup setup);

// The handlers, separate so that they are tested without a window. Close requests go to
// on_main_close_request, reloads through on_main_reload_request.
void on_main_window_event(shell::App& app, const std::string& label, shell::WindowEvent event);
void on_main_page_load(shell::App& app, std::atomic<bool>& main_page_loaded, bool test_mode, shell::PageLoad stage);
bool on_main_navigation(const std::string& target, std::atomic<bool>& main_page_loaded,
                        const std::function<void()>& lock_notebook, const AppHandleCell& cell,
                        const SharedMainWindowClose& close, const platform::TestFolder& test_folder);
void open_new_window_externally(const std::string& url, const platform::TestFolder& test_folder);

}  // namespace vellumry

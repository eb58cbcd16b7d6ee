/*
 * Opens sticky-note windows from their stored records and supplies the hooks their pages run
 * under. A request from a worker is posted to the UI thread and waited for, while one already on
 * that thread runs directly. The UI step looks for an existing window by label, checks that the
 * notebook window still exists, then builds, sizes, places and connects the new one. It starts
 * hidden, and the page-load hook shows it, except in test mode.
 */
#include "main/sticky_window_open.hpp"

#include <future>

#include "common/url.hpp"
#include "main/caller_checks.hpp"
#include "main/main_window.hpp"
#include "platform/desktop_open.hpp"
#include "sticky/sticky_labels.hpp"
#include "sticky/sticky_placement.hpp"
#include "sticky/sticky_window_events.hpp"

namespace vellumry {
namespace {

constexpr const char* kNotebookClosed = "The notebook window has closed, so the sticky note was not opened.";
constexpr const char* kProgramEnding = "Vellumry is closing, so the sticky note was not opened.";

// Copies of what the UI step needs from AppState, so the posted step holds no reference to it.
struct StickyWindowInputs {
  std::filesystem::path webview_dir;
  std::optional<std::string> browser_args;
  platform::TestFolder test_folder;
  sticky::SharedStickyStore store;
};

shell::WindowSpec sticky_window_spec(const std::shared_ptr<shell::App>& app, const StickyWindowInputs& in,
                                     const sticky::StickyRecord& record, bool focus) {
  shell::WindowSpec spec;
  // The label is derived from the note id alone, which is how a second open finds the first
  // window.
  spec.label = sticky::sticky_label(record.id);
  spec.url = kStickyPage;
  spec.title = kStickyTitle;
  // Only the size at creation; open_on_ui_thread then applies the record's own size as the content
  // size.
  spec.width = static_cast<int>(sticky::kDefaultWidth);
  spec.height = static_cast<int>(sticky::kDefaultHeight);
  spec.min_size = std::pair{220, 160};
  spec.visible = false;  // shown once its page has loaded
  spec.decorations = false;
  spec.resizable = true;
  spec.maximizable = false;
  spec.always_on_top = record.on_top;
  spec.focused = focus;
  spec.data_dir = in.webview_dir;
  const bool test_mode = in.test_folder.has_value();
  // Browser arguments are passed on only in test mode; otherwise they are ignored even when set.
  if (test_mode) spec.browser_args = in.browser_args;
  spec.console_to_stdout = test_mode;
  spec.automation = test_mode;
  // The hooks outlive this call, so they hold their own copy of the test folder.
  spec.on_navigation = [test_folder = in.test_folder](const std::string& target) {
    return on_sticky_navigation(target, test_folder);
  };
  spec.on_new_window = [test_folder = in.test_folder](const std::string& url) {
    open_new_window_externally(url, test_folder);
  };
  // Weak, so that a hook stored with the window does not keep the application alive.
  std::weak_ptr<shell::App> weak = app;
  spec.on_page_load = [weak, label = spec.label, test_mode, focus](shell::PageLoad stage, const std::string&) {
    if (auto strong = weak.lock()) on_sticky_page_load(*strong, label, test_mode, focus, stage);
  };
  return spec;
}

// Runs on the UI thread: everything between "is it open?" and "its handler is set".
Status open_on_ui_thread(const std::shared_ptr<shell::App>& app, const StickyWindowInputs& in,
                         const sticky::StickyRecord& record, bool focus) {
  const std::string label = sticky::sticky_label(record.id);
  if (app->has_window(label)) {
    if (focus) bring_forward(*app, label, in.test_folder.has_value());
    return {};
  }
  // A late open must not leave a window behind the closed notebook window.
  if (!app->has_window(std::string(kMainLabel))) return fail(kNotebookClosed);
  // Only a failed build fails the open. Sizing, placing and connecting the handler come after it
  // because they address the window by label, and their failures are ignored.
  if (auto built = app->create_window(sticky_window_spec(app, in, record, focus)); !built) return built;
  (void)app->set_content_size(label, record.width, record.height);
  // Without work areas, or when no place is found for the record, the window stays where it was
  // created.
  if (auto areas = app->work_areas()) {
    if (auto place = sticky::rect_on_screen(record, *areas)) (void)app->move_to(label, place->first, place->second);
  }
  (void)app->set_window_event_handler(label, sticky::sticky_window_event_handler(app, in.store, record.id));
  return {};
}

// Answers the UI step's result; a step dropped unrun (the loop ended) answers a failure.
struct PendingOpen {
  std::promise<Status> answer;
  bool answered = false;
  void give(Status status) {
    // The first answer wins: setting a promise twice throws, and the destructor calls this again
    // after a normal run.
    if (answered) return;
    answered = true;
    answer.set_value(std::move(status));
  }
  ~PendingOpen() { give(fail(kProgramEnding)); }
};

}  // namespace

Status open_sticky_window(const std::shared_ptr<shell::App>& app, const AppState& state,
                          const sticky::StickyRecord& record, bool focus) {
  StickyWindowInputs in{state.webview_dir, state.browser_args, state.test_folder, state.stickies};
  // Waiting here for a posted step would deadlock, because this is the thread that has to run it.
  if (app->on_ui_thread()) return open_on_ui_thread(app, in, record, focus);
  auto pending = std::make_shared<PendingOpen>();
  auto answer = pending->answer.get_future();
  // The pointer is moved, not copied. A copy left in this function would keep PendingOpen alive
  // during the wait, so a dropped step would never run its destructor and answer.get() would block
  // for ever.
  app->post([pending = std::move(pending), app, in = std::move(in), record, focus]() mutable {
    pending->give(open_on_ui_thread(app, in, record, focus));
    pending.reset();
  });
  return answer.get();
}

std::vector<std::string> open_saved_stickies(const std::shared_ptr<shell::App>& app, const AppState& state,
                                             const std::vector<sticky::StickyRecord>& records) {
  std::vector<std::string> opened;
  for (const auto& record : records) {
    // Focus is off so that restoring several notes does not pull the keyboard from window to
    // window.
    if (open_sticky_window(app, state, record, false)) opened.push_back(record.id);
  }
  return opened;
}

void bring_forward(shell::App& app, const std::string& label, bool test_mode) {
  (void)app.unminimize(label);
  // In test mode a hidden window stays hidden.
  if (!test_mode) (void)app.show(label);
  (void)app.focus(label);
}

void on_sticky_page_load(shell::App& app, const std::string& label, bool test_mode, bool focus, shell::PageLoad stage) {
  // Earlier load stages are ignored, so the user does not see a window whose page is still
  // loading.
  if (stage != shell::PageLoad::Finished || test_mode) return;
  (void)app.show(label);
  if (focus) (void)app.focus(label);
}

bool on_sticky_navigation(const std::string& target, const platform::TestFolder& test_folder) {
  auto url = parse_url(target);
  // An address that does not parse is just refused. One that parses but has another origin is
  // opened outside the program and refused here, so the sticky window stays on its own page.
  if (!url || !is_trusted_origin(*url)) {
    if (url) platform::open_web_url(*url, test_folder);
    return false;
  }
  // The pages live on the application scheme; its localhost host form is never loaded.
  return url->scheme == kAppScheme;
}

}  // namespace vellumry

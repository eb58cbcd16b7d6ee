// The sticky-note commands. The store's lock is held only around store operations, and
// never together with the notebook lock; windows are touched and events sent after it is
// released.
#include "main/sticky_commands.hpp"

#include <future>

#include "main/page_events.hpp"
#include "main/sticky_window_open.hpp"
#include "sticky/sticky_flush.hpp"
#include "sticky/sticky_labels.hpp"
#include "vault/vault.hpp"

namespace vellumry {
namespace {

// 4 x 1024 x 1024 bytes, and exactly that many still pass because both tests use >. sticky_send
// measures the whole note as compact JSON, sticky_edit the body text alone.
constexpr std::size_t kMaxRelayBytes = 4'194'304;
constexpr const char* kTooLong = "This note is too long to edit here.";
constexpr const char* kNoLayout = "The sticky-note layout is not available.";
const std::string kMain(kMainLabel);

// Fails when there is no notebook, when its status cannot be read and when it is locked. The
// notebook lock is released on return, so the caller can take the store's lock next without
// holding both.
Status require_unlocked(AppState& state) {
  if (!state.vault) return fail("The notebook is not open.");
  auto status = state.vault->with([](vault::Vault& v) { return vault::vault_security_status(v); });
  if (!status) return fail(status.error());
  if (status->locked) return fail(vault::kUnlockFirst);
  return {};
}

// Dereferences state.stickies unchecked, so it must be set by the time this is called. The result
// is returned by value, so it outlives the lock; an operation should not return a pointer into the
// store.
template <typename Operation>
auto with_store(AppState& state, Operation&& operation) {
  return state.stickies->with(std::forward<Operation>(operation));
}

Status emit_to_main(shell::App& app, const std::string& event, const std::string& id) {
  return app.emit_to(kMain, event, Json(id));
}

}  // namespace

// The record is registered before its window is built, since the window takes its size, place and
// on-top state from it. If the window then fails to open, the record stays in the store.
Status sticky_open(const shell::CallingWindow& window, AppState& state, const std::string& id) {
  if (auto unlocked = require_unlocked(state); !unlocked) return unlocked;
  if (!state.stickies || !window.app) return fail(kNoLayout);
  auto record = with_store(state, [&](sticky::StickyStore& s) { return sticky::register_sticky(s, id); });
  if (!record) return fail(record.error());
  return open_sticky_window(window.app, state, *record, true);
}

Result<std::vector<std::string>> sticky_restore(const shell::CallingWindow& window, AppState& state) {
  if (auto unlocked = require_unlocked(state); !unlocked) return fail(unlocked.error());
  if (!state.stickies || !window.app) return fail(kNoLayout);
  // Copies the whole list so that the lock is free while the windows open; each opening may wait
  // for the UI thread.
  auto records = with_store(state, [](const sticky::StickyStore& s) { return s.stickies; });
  return open_saved_stickies(window.app, state, records);
}

// A missing layout, a note with no open sticky and an oversized note are all dropped with a
// success answer, so the notebook page can send without first asking which notes have a sticky.
Status sticky_send(const shell::CallingWindow& window, AppState& state, const std::string& id, const Json& note) {
  if (!state.stickies || !window.app) return {};
  const bool listed = with_store(state, [&](const sticky::StickyStore& s) { return sticky::is_sticky_open(s, id); });
  if (!listed) return {};
  if (compact_json(note).size() > kMaxRelayBytes) return {};
  return window.app->emit_to(sticky::sticky_label(id), std::string(kStickyNoteEvent), note);
}

Status sticky_forget(const shell::CallingWindow& window, AppState& state, const std::string& id) {
  // The record goes first and the window second. Either may be missing already, and the answer is
  // still success, so forgetting a note twice does no harm.
  if (state.stickies) with_store(state, [&](sticky::StickyStore& s) { sticky::remove_sticky(s, id); });
  const std::string label = sticky::sticky_label(id);
  if (window.app && window.app->has_window(label)) (void)window.app->destroy(label);
  return {};
}

// Call this from a worker: the posted step and the windows' answers run on the UI thread, so
// waiting there would hold up the very work being waited for.
Status sticky_flush(const shell::CallingWindow& window, AppState& state) {
  if (!window.app || !state.main_close) return {};
  // Shared with the callbacks because they may finish after the wait below has timed out and this
  // function has returned.
  auto done = std::make_shared<std::promise<void>>();
  auto flushed = done->get_future();
  // Weak, so that a queued step does not keep the application alive. If it is gone, the promise
  // stays unset and the wait ends at its bound.
  std::weak_ptr<shell::App> weak = window.app;
  window.app->post([weak, stickies = state.main_close->stickies, done] {
    auto app = weak.lock();
    if (!app) return;
    // The keys typed before the page's request reach the pages before the stickies send their edits.
    app->after_input([weak, stickies, done] {
      if (auto strong = weak.lock()) sticky::flush_sticky_windows(*strong, stickies, [done] { done->set_value(); });
    });
  });
  // Past the flush's own wait only when the UI thread is held up: the page goes on anyway.
  (void)flushed.wait_for(shell::kInputWait + 2 * sticky::kFlushWait);
  // A timeout is not reported: success here does not prove that each window sent its edit.
  return {};
}

// Passes only the note id to the notebook window; the note's content travels the other way,
// through sticky_send.
Status sticky_ready(const StickyCaller& caller, AppState&) {
  if (!caller.window.app) return fail(kNoLayout);
  return emit_to_main(*caller.window.app, std::string(kStickyRequestEvent), caller.id);
}

Status sticky_edit(const StickyCaller& caller, AppState&, const std::string& body, std::uint64_t seq) {
  // Unlike sticky_send, an oversized body is refused with an error, so the sticky page learns that
  // its edit was not relayed.
  if (body.size() > kMaxRelayBytes) return fail(kTooLong);
  if (!caller.window.app) return fail(kNoLayout);
  Json edit = Json::object();
  edit["id"] = caller.id;
  edit["body"] = body;
  edit["seq"] = seq;
  return caller.window.app->emit_to(kMain, std::string(kStickyEditEvent), edit);
}

Status sticky_reveal(const StickyCaller& caller, AppState& state) {
  if (!caller.window.app) return fail(kNoLayout);
  shell::App& app = *caller.window.app;
  // Without a notebook window only the raising is skipped; the event is still sent, and its result
  // is the answer.
  if (app.has_window(kMain)) bring_forward(app, kMain, state.test_folder.has_value());
  return emit_to_main(app, std::string(kStickyRevealEvent), caller.id);
}

Status sticky_close(const StickyCaller& caller, AppState& state) {
  // The record is removed before the window check, so the note does not come back at the next
  // restore even if the window cannot be destroyed.
  with_store(state, [&](sticky::StickyStore& s) { sticky::remove_sticky(s, caller.id); });
  if (!caller.window.app) return fail(kNoLayout);
  return caller.window.app->destroy(caller.window.label);
}

Result<bool> sticky_pin(const StickyCaller& caller, AppState& state, bool on_top) {
  if (!caller.window.app) return fail(kNoLayout);
  // The window changes first and the store second: when the window refuses, the stored flag keeps
  // its old value and still matches what the user sees.
  if (auto set = caller.window.app->set_always_on_top(caller.window.label, on_top); !set) return fail(set.error());
  with_store(state, [&](sticky::StickyStore& s) { sticky::set_sticky_on_top(s, caller.id, on_top); });
  return on_top;
}

Result<bool> sticky_pinned(const StickyCaller& caller, AppState& state) {
  // Reads the stored flag, not the window's own state; an id without a record answers false. The
  // record pointer is used only inside the lock.
  return with_store(state, [&](const sticky::StickyStore& s) {
    const sticky::StickyRecord* record = sticky::find_sticky(s, caller.id);
    return record ? record->on_top : false;
  });
}

Status sticky_drag(const StickyCaller& caller, AppState&) {
  if (!caller.window.app) return fail(kNoLayout);
  return caller.window.app->start_drag(caller.window.label);
}

Status sticky_flushed(const StickyCaller& caller, AppState& state) {
  // Must use the same object that sticky_flush handed to flush_sticky_windows, because that is
  // where the wait for this window label is kept.
  if (state.main_close) sticky::sticky_window_flushed(*state.main_close->stickies, caller.window.label);
  return {};
}

}  // namespace vellumry

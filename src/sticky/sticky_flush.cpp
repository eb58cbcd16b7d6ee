/*
 * Collects the last edits of the sticky windows before a save. A flush ends when the last answer
 * arrives or the timer fires, and end_flush then runs every queued step.
 */
#include "sticky/sticky_flush.hpp"

#include "shell/shell.hpp"
#include "sticky/sticky_labels.hpp"

namespace vellumry::sticky {
namespace {

void end_flush(StickyFlush& flush) {
  flush.waiting.clear();
  // Moved out before running, so a step that asks for another flush starts from an empty state and
  // does not disturb this loop.
  auto then = std::move(flush.then);
  flush.then.clear();
  for (auto& step : then) step();
}

}  // namespace

void flush_sticky_windows(shell::App& app, const SharedStickyFlush& flush, std::function<void()> then) {
  flush->then.push_back(std::move(then));
  if (!flush->waiting.empty()) return;
  const std::string event(kFlushRequestEvent);
  for (const auto& label : app.window_labels()) {
    if (!sticky_id_from_label(label) || !app.is_listening(label, event)) continue;
    if (app.emit_to(label, event, Json(nullptr))) flush->waiting.insert(label);
  }
  if (flush->waiting.empty()) {
    end_flush(*flush);
    return;
  }
  // The number ties the timer to its own flush: one left over from an earlier round finds a
  // different number and does nothing.
  const auto round = ++flush->round;
  std::weak_ptr<StickyFlush> weak = flush;
  app.post_after(kFlushWait, [weak, round] {
    auto strong = weak.lock();
    // A page that never answers (hung, or closed meanwhile) holds nothing up past the wait.
    if (strong && strong->round == round && !strong->waiting.empty()) end_flush(*strong);
  });
}

void sticky_window_flushed(StickyFlush& flush, const std::string& label) {
  if (flush.waiting.erase(label) == 0 || !flush.waiting.empty()) return;
  end_flush(flush);
}

}  // namespace vellumry::sticky

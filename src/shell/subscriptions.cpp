/*
 * Keeps a mutex-guarded list of which view listens for which event. Pages are added and removed by
 * view, and an emitter asks targets for the entries to deliver to, getting copies it can use after
 * the lock is released.
 */
#include "shell/subscriptions.hpp"

#include <algorithm>

namespace vellumry::shell {

std::uint64_t Subscriptions::add(const std::string& label, std::uint64_t view_id, const std::string& event) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = next_id_++;
  entries_.push_back({id, label, view_id, event});
  return id;
}

// Both ids must match, so one view cannot end another's subscription by passing its id; a second
// removal fails.
Status Subscriptions::remove(std::uint64_t view_id, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto removed = std::erase_if(entries_, [&](const Subscription& s) { return s.id == id && s.view_id == view_id; });
  if (removed == 0) return fail("No such event subscription.");
  return {};
}

void Subscriptions::remove_view(std::uint64_t view_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Subscription& s) { return s.view_id == view_id; });
}

std::vector<Subscription> Subscriptions::targets(const std::string& event,
                                                 const std::optional<std::string>& label) const {
  std::lock_guard lock(mutex_);
  std::vector<Subscription> out;
  for (const auto& s : entries_) {
    if (s.event == event && (!label || s.label == *label)) out.push_back(s);
  }
  return out;
}

}  // namespace vellumry::shell

#pragma once
// Which page subscribed to which event. A page's subscriptions end with its document.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace vellumry::shell {

struct Subscription {
  std::uint64_t id;
  std::string label;
  std::uint64_t view_id;
  std::string event;
};

class Subscriptions {
 public:
  std::uint64_t add(const std::string& label, std::uint64_t view_id, const std::string& event);
  Status remove(std::uint64_t view_id, std::uint64_t id);
  void remove_view(std::uint64_t view_id);
  // Subscriptions for the event, in every window or only in the one labelled.
  std::vector<Subscription> targets(const std::string& event, const std::optional<std::string>& label) const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::vector<Subscription> entries_;
};

}  // namespace vellumry::shell

/*
 * Reads a save's stamp and compares it with the last one written. is_stale and written each take
 * the mutex separately, so check, save and record form one step only under an outer lock.
 */
#include "main/save_order.hpp"

#include <utility>

namespace vellumry {

std::optional<SaveStamp> save_stamp_of(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  auto order = args.find("order");
  if (order == args.end() || !order->is_object()) return std::nullopt;
  auto page = order->find("page");
  auto seq = order->find("seq");
  if (page == order->end() || seq == order->end() || !page->is_string() || !seq->is_number_unsigned())
    return std::nullopt;
  return SaveStamp{page->get<std::string>(), seq->get<std::uint64_t>()};
}

bool SaveOrder::is_stale(const std::optional<SaveStamp>& stamp) const {
  std::lock_guard lock(mutex_);
  // After page p wrote 5, p with 4 or 5 is stale, while p with 6 or another page's 1 is not.
  return stamp && last_ && stamp->page == last_->page && stamp->seq <= last_->seq;
}

void SaveOrder::written(const std::optional<SaveStamp>& stamp) {
  std::lock_guard lock(mutex_);
  // A save without a stamp, or from another page (a reload), starts the count again.
  last_ = stamp;
}

}  // namespace vellumry

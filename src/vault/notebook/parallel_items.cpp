/*
 * Threads draw item numbers from one shared counter until it passes `count`, so a thread with
 * quick items takes more of them. The call returns once the helpers have been joined.
 */
#include "vault/notebook/parallel_items.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace vellumry::vault {
namespace {

constexpr unsigned kMaxThreads = 4;

}  // namespace

void for_each_item(std::size_t count, const std::function<ItemWork()>& make_worker, std::size_t per_thread) {
  // 1,000 items at 256 each allow 3 threads; 511 allow 1 and run inline. hardware_concurrency()
  // may answer 0, hence the floor of 1.
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
      {count / std::max<std::size_t>(per_thread, 1), kMaxThreads, std::max(1u, std::thread::hardware_concurrency())}));
  if (threads <= 1) {
    const ItemWork work = make_worker();
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    const ItemWork work = make_worker();
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(i);
  };
  // Declared after `next` and `drain`, so the joining destructors run while both still exist.
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(drain);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the ones running, this one included, do it all
    }
  }
  drain();
}

}  // namespace vellumry::vault

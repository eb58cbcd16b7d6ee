#pragma once
// Per-file work over a whole notebook (reading, digesting, removing ten thousand files)
// spread over a few threads; each item is done exactly once, in no fixed order.
#include <cstddef>
#include <functional>

namespace vellumry::vault {

using ItemWork = std::function<void(std::size_t item)>;

// Calls a worker for every item below `count`, on up to four threads when there are
// enough items to pay for them, `per_thread` for each (the calling thread is one of them). Each thread that
// takes part makes its own worker with `make_worker` first, so a worker may keep state
// of its own. Without a thread to spare, the calling thread does it all.
void for_each_item(std::size_t count, const std::function<ItemWork()>& make_worker, std::size_t per_thread = 256);

}  // namespace vellumry::vault

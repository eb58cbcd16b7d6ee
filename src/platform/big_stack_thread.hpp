#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "common/result.hpp"

namespace vellumry::platform {

// Runs `work` on a new thread with the given stack size and waits for it to end.
// Fails only when the thread cannot be started (the system's error text).
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name, const std::function<void()>& work);

}  // namespace vellumry::platform

#pragma once
// A value behind its own lock: every shared member of the application state is one.
#include <mutex>
#include <utility>

namespace vellumry {

template <typename T>
struct Guarded {
  template <typename... Args>
  explicit Guarded(Args&&... args) : value(std::forward<Args>(args)...) {}

  std::mutex mutex;
  T value;
};

}  // namespace vellumry

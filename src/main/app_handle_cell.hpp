#pragma once
// Write-once cell for the application handle: empty until the setup step fills it.
#include <atomic>
#include <memory>
#include <mutex>

#include "shell/shell.hpp"

namespace vellumry {

class AppHandleCell {
 public:
  // Stores the handle when the cell is empty; a filled cell keeps what it holds.
  void fill(std::shared_ptr<shell::App> app) {
    std::lock_guard lock(mutex_);
    if (app_) return;
    app_ = std::move(app);
    filled_.store(true, std::memory_order_release);
  }
  bool filled() const { return filled_.load(std::memory_order_acquire); }
  std::shared_ptr<shell::App> get() const {
    if (!filled()) return nullptr;
    std::lock_guard lock(mutex_);
    return app_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<shell::App> app_;
  std::atomic<bool> filled_{false};
};

}  // namespace vellumry

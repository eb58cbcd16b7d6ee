#pragma once
// Every poll and limit of an update's apply in one place; the defaults are the real
// values, and tests shorten them so that a whole apply takes seconds.
#include <chrono>

namespace vellumry::update {

struct ApplyTimings {
  using ms = std::chrono::milliseconds;
  // The old process is checked this often, this many times (about one minute).
  ms old_process_poll{500};
  int old_process_checks = 120;
  // healthy.json is read this often until the health limit.
  ms health_poll{250};
  // After a matching report the new version must still run this much later.
  ms health_settle{2000};
  // The move back of a rollback: attempts and the pause after each failed one.
  int restore_attempts = 40;
  ms restore_pause{250};
  // The setup is polled this often, this many times (about ten minutes).
  ms setup_poll{500};
  int setup_polls = 1200;
  // The longest wait for a killed process to end before the rollback goes on.
  ms kill_wait{10'000};
};

}  // namespace vellumry::update

#pragma once
// An account service and a clock for the device-link tests: requests are answered in
// process through the link's transport seam, time is virtual (each 100 ms sleep takes a
// real millisecond), and every request is recorded with the virtual time it came at.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "link/link_env.hpp"

namespace vellumry::test_support {

struct SeenRequest {
  std::string path;  // after the origin
  std::string id;
  std::uint64_t at_ms;
};

class FakeAccount : public std::enable_shared_from_this<FakeAccount> {
 public:
  using Answer = std::expected<link::RawLinkAnswer, link::LinkFailure>;
  static constexpr std::uint64_t kStartMs = 1'700'000'000'000;

  // The start request's answer; by default 201 with a deadline ten minutes away.
  std::function<Answer(std::uint64_t now)> start_answer = [](std::uint64_t now) -> Answer {
    return link::RawLinkAnswer{201, compact_json(Json{{"expiresAt", now + 600000}})};
  };
  // Poll answers handed out in order; once used up, polls are "pending".
  void queue_poll(Answer answer) {
    std::lock_guard lock(mutex_);
    polls_.push_back(std::move(answer));
  }
  // Polls from now on are never answered: each waits until its cancel check asks to stop
  // (or five real seconds pass, then fails as unreachable).
  void never_answer_polls() { silent_polls_ = true; }
  // How many polls ended because their cancel check asked them to.
  int cancelled_polls() const { return cancelled_polls_.load(); }
  // Holds the start request until release_start(), or, when `until_cancelled`, until its
  // cancel check asks to stop (then it fails as cancelled).
  void hold_start(bool until_cancelled = false) {
    std::lock_guard lock(mutex_);
    held_ = true;
    start_ends_on_cancel_ = until_cancelled;
  }
  void release_start() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }

  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // Waits (in real time) until a request to `path` for `id` was seen.
  bool saw(const std::string& path, const std::string& id) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (const auto& r : seen_)
        if (r.path == path && r.id == id) return true;
      return false;
    });
  }

  std::shared_ptr<const link::LinkEnv> env() {
    // Detached cancellations may outlive the test body, so they keep the fake alive.
    auto self = shared_from_this();
    link::LinkEnv env;
    env.post = [self](const std::string& url, const std::string& body, const link::LinkCancelCheck& cancelled) {
      return self->answer(url, body, cancelled);
    };
    env.now_ms = [self] { return self->now_ms.load(); };
    env.steady_now = [self] {
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(self->steady_ms.load()));
    };
    env.sleep = [self](std::chrono::milliseconds d) {
      self->now_ms += static_cast<std::uint64_t>(d.count());
      self->steady_ms += d.count();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    env.open_url = [self](const Url& url) {
      std::lock_guard lock(self->mutex_);
      self->opened_.push_back(url.href);
    };
    env.detach = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
    return std::make_shared<const link::LinkEnv>(std::move(env));
  }

  std::string origin = "https://accounts.test";
  std::atomic<std::uint64_t> now_ms{kStartMs};
  std::atomic<std::int64_t> steady_ms{0};

 private:
  Answer answer(const std::string& url, const std::string& body, const link::LinkCancelCheck& cancelled) {
    const std::string path = url.substr(origin.size());
    const Json request = parse_json(body).value_or(Json());
    std::unique_lock lock(mutex_);
    seen_.push_back({path, request.value("id", ""), now_ms.load()});
    changed_.notify_all();
    if (path == "/api/device-links") {
      const bool ends_on_cancel = start_ends_on_cancel_ && cancelled;
      while (held_) {
        if (ends_on_cancel && cancelled()) return std::unexpected(link::LinkFailure::Cancelled);
        changed_.wait_for(lock, std::chrono::milliseconds(1));
      }
      lock.unlock();
      return start_answer(now_ms.load());
    }
    if (path == "/api/device-links/cancel") return link::RawLinkAnswer{204, ""};
    if (silent_polls_) {
      lock.unlock();
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < give_up) {
        if (cancelled && cancelled()) {
          cancelled_polls_ += 1;
          return std::unexpected(link::LinkFailure::Cancelled);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return std::unexpected(link::LinkFailure::Unreachable);
    }
    if (polls_.empty()) return link::RawLinkAnswer{200, R"({"status":"pending"})"};
    Answer next = std::move(polls_.front());
    polls_.pop_front();
    return next;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool start_ends_on_cancel_ = false;
  std::atomic<bool> silent_polls_ = false;
  std::atomic<int> cancelled_polls_ = 0;
  std::deque<Answer> polls_;
  std::vector<SeenRequest> seen_;
  std::vector<std::string> opened_;
};

}  // namespace vellumry::test_support

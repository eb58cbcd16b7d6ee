#include "link/link_env.hpp"

#include <system_error>
#include <thread>

namespace vellumry::link {

LinkEnv system_link_env(LinkPost post, std::function<void(const Url&)> open_url) {
  LinkEnv env;
  env.post = std::move(post);
  env.open_url = std::move(open_url);
  env.now_ms = [] {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(ms);
  };
  env.steady_now = [] { return std::chrono::steady_clock::now(); };
  env.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  env.detach = [](std::function<void()> task) {
    // The sign-in is already forgotten here; a thread that cannot start only leaves the
    // request at the service to expire there.
    try {
      std::thread(std::move(task)).detach();
    } catch (const std::system_error&) {
    }
  };
  return env;
}

}  // namespace vellumry::link

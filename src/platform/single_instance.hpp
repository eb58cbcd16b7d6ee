#pragma once
// One running copy per user: the first launch listens on a Unix-domain socket, and a
// later launch hands it its arguments and working folder, then ends.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace vellumry::platform {

inline constexpr const char* kLaunchTooLong =
    "The arguments of this launch are too long to hand over to the running copy of Vellumry.";

struct LaunchRequest {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstanceGuard {
 public:
  using Handler = std::function<void(LaunchRequest)>;

  // Answers the guard when this process is the running copy, or nullptr when the
  // running copy has taken `self` over; kLaunchTooLong, of kind too_large, when `self`
  // is more than the running copy would read.
  static Result<std::unique_ptr<SingleInstanceGuard>> acquire(const std::filesystem::path& folder,
                                                              const std::string& name, const LaunchRequest& self);
  ~SingleInstanceGuard();

  // Called on the guard's own thread; requests that came before are delivered at once.
  void set_handler(Handler handler);

  struct Shared;

 private:
  explicit SingleInstanceGuard(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace vellumry::platform

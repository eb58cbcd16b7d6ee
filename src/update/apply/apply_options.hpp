#pragma once
// What an update's apply runs with besides the job: the installation it may touch, the
// wait for the new version, the phase report and the polls.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/installed/apply_timings.hpp"
#include "update/installed/identity.hpp"
#include "update/job/job.hpp"

namespace vellumry::update {

struct ApplyOptions {
  update::InstallationProfile installation;
  std::chrono::milliseconds health_limit{90'000};
  std::function<void(std::string_view word)> report = [](std::string_view) {};
  update::ApplyTimings timings;
  // Called with the name of each step the apply reaches; the test programs stop there.
  std::function<void(std::string_view step)> checkpoint = [](std::string_view) {};
};

// What a started portable copy is told of itself. No wrapper script re-exports this on
// Linux: the started copy must still know that it is the portable executable, or it
// could never update again.
inline std::vector<std::pair<std::string, std::string>> portable_environment(const std::filesystem::path& target) {
  return {{"PORTABLE_EXECUTABLE_FILE", target.string()}};
}

// The path whose text is `path`'s text followed by `suffix`, nothing inserted.
inline std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  return std::filesystem::path(path.string() + std::string(suffix));
}

}  // namespace vellumry::update

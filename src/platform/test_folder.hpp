#pragma once
// A test run's folder: start-up reads it once from QUORVALE_NOTES_TEST_DIR (set, even
// empty, makes a test run) and hands it to what behaves differently there. nullopt in a
// normal run.
#include <filesystem>
#include <optional>

namespace vellumry::platform {

using TestFolder = std::optional<std::filesystem::path>;

}  // namespace vellumry::platform

#pragma once
// The list of open sticky notes with their window places. Start-up loads it and the
// exit handler saves it; the sticky-note windows that change it arrive later.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace vellumry::sticky {

struct StickyRecord {
  std::string id;
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::uint32_t width = 340;
  std::uint32_t height = 320;
  bool on_top = true;
};

struct StickyStore {
  std::filesystem::path path;
  std::vector<StickyRecord> stickies;
  bool dirty = false;
};

StickyStore load_sticky_notes(const std::filesystem::path& data_dir);
Status save_sticky_notes(StickyStore& store);

}  // namespace vellumry::sticky

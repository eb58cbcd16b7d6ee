#pragma once
// The list of open sticky notes with their window places, sizes and pin states. It never
// holds note text. Every operation except loading runs with the layout's lock held.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry::sticky {

inline constexpr std::size_t kMaxStickies = 24;
inline constexpr std::uint32_t kDefaultWidth = 340;
inline constexpr std::uint32_t kDefaultHeight = 320;
inline constexpr std::uint32_t kMinSide = 200;
inline constexpr std::uint32_t kMaxSide = 4000;
inline constexpr std::int64_t kMaxCoordinate = 100'000;
inline constexpr std::uint64_t kLayoutFileCap = 65'536;

inline constexpr const char* kBadStickyId = "That note cannot be opened as a sticky note.";
inline constexpr const char* kTooManyStickies = "You can keep up to 24 sticky notes open. Close one first.";

struct StickyRecord {
  std::string id;
  // Outer top-left corner and content size, physical pixels; x and y come together.
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::uint32_t width = kDefaultWidth;
  std::uint32_t height = kDefaultHeight;
  bool on_top = true;
};

struct StickyStore {
  std::filesystem::path path;
  std::vector<StickyRecord> stickies;
  bool dirty = false;  // changed since the last successful save
};

// A missing, oversized or malformed file, and malformed elements in it, read as nothing.
StickyStore load_sticky_notes(const std::filesystem::path& data_dir);
// Writes the file only when dirty; a failed write keeps it dirty and the old file.
Status save_sticky_notes(StickyStore& store);

// A copy of the id's record, listing a new one when the id is new.
Result<StickyRecord> register_sticky(StickyStore& store, const std::string& id);
const StickyRecord* find_sticky(const StickyStore& store, const std::string& id);
bool is_sticky_open(const StickyStore& store, const std::string& id);
void set_sticky_on_top(StickyStore& store, const std::string& id, bool on_top);
void record_sticky_position(StickyStore& store, const std::string& id, std::int32_t x, std::int32_t y);
void record_sticky_size(StickyStore& store, const std::string& id, std::uint32_t width, std::uint32_t height);
void remove_sticky(StickyStore& store, const std::string& id);
Json sticky_records_to_json(const std::vector<StickyRecord>& records);

}  // namespace vellumry::sticky

/*
 * Keeps the list of open sticky notes in memory and moves it to and from its JSON file. Loading
 * drops or repairs bad elements one by one, so one of them does not cost the rest. The changing
 * functions set dirty only when a value really differs, and save_sticky_notes writes only then, so
 * repeated window events with the same values cause no writes.
 */
#include "sticky/sticky_store.hpp"

#include <algorithm>
#include <cstdlib>

#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "sticky/sticky_labels.hpp"

namespace vellumry::sticky {
namespace {

std::uint32_t clamp_side(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(value, kMinSide, kMaxSide));
}

std::optional<std::int32_t> coordinate(const Json* value) {
  // A fraction, a string or null gives no coordinate. The bounds are inclusive: 100000 is kept and
  // 100001 is not.
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Unsigned integers come only from values above the signed range, far out of bounds.
  if (value->is_number_unsigned()) {
    auto v = value->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(kMaxCoordinate)) return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  auto v = value->get<std::int64_t>();
  if (v < -kMaxCoordinate || v > kMaxCoordinate) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::uint32_t side(const Json* value, std::uint32_t fallback) {
  if (!value || !value->is_number_integer()) return fallback;
  if (value->is_number_unsigned()) return clamp_side(value->get<std::uint64_t>());
  auto v = value->get<std::int64_t>();
  // A negative side takes the fallback, while other integers are pulled into range: 50 becomes 200
  // and 9000 becomes 4000.
  return v < 0 ? fallback : clamp_side(static_cast<std::uint64_t>(v));
}

std::optional<StickyRecord> read_record(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = string_member(element, "id");
  if (!id || !is_sticky_id(*id)) return std::nullopt;
  StickyRecord record{.id = *id};
  auto x = coordinate(member(element, "x"));
  auto y = coordinate(member(element, "y"));
  // Keeps the rule that x and y come together: if one is missing or out of bounds, both are
  // dropped, but the record stays with its size and pin state.
  if (x && y) {
    record.x = x;
    record.y = y;
  }
  record.width = side(member(element, "width"), kDefaultWidth);
  record.height = side(member(element, "height"), kDefaultHeight);
  record.on_top = bool_member(element, "onTop").value_or(true);
  return record;
}

StickyRecord* find_mutable(StickyStore& store, const std::string& id) {
  auto it = std::ranges::find(store.stickies, id, &StickyRecord::id);
  return it == store.stickies.end() ? nullptr : &*it;
}

}  // namespace

StickyStore load_sticky_notes(const std::filesystem::path& data_dir) {
  // Starts out clean, so elements dropped or clamped while loading do not by themselves cause a
  // write.
  StickyStore store{data_dir / "sticky-notes.json", {}, false};
  auto document = read_json_bounded(store.path, kLayoutFileCap);
  if (!document || !document->is_object()) return store;
  const Json* list = member(*document, "stickies");
  if (!list || !list->is_array()) return store;
  for (const Json& element : *list) {
    auto record = read_record(element);
    // The first of several elements with the same id wins, and valid ones beyond the limit of 24
    // are passed over.
    if (!record || is_sticky_open(store, record->id) || store.stickies.size() >= kMaxStickies) continue;
    store.stickies.push_back(std::move(*record));
  }
  return store;
}

Json sticky_records_to_json(const std::vector<StickyRecord>& records) {
  Json list = Json::array();
  for (const auto& r : records) {
    Json element = Json::object();
    element["id"] = r.id;
    // A missing coordinate is written as null, which coordinate() reads back as missing.
    element["x"] = r.x ? Json(*r.x) : Json(nullptr);
    element["y"] = r.y ? Json(*r.y) : Json(nullptr);
    element["width"] = r.width;
    element["height"] = r.height;
    element["onTop"] = r.on_top;
    list.push_back(std::move(element));
  }
  return list;
}

Status save_sticky_notes(StickyStore& store) {
  if (!store.dirty) return {};
  Json document = Json::object();
  document["version"] = 1;
  document["stickies"] = sticky_records_to_json(store.stickies);
  if (auto written = write_file_atomic(store.path, document); !written) return written;
  // Cleared only after the write succeeded, so the next save tries again after a failure.
  store.dirty = false;
  return {};
}

Result<StickyRecord> register_sticky(StickyStore& store, const std::string& id) {
  if (!is_sticky_id(id)) return fail(kBadStickyId);
  // Comes before the limit test, so a note already listed succeeds even when the list is full.
  if (const StickyRecord* listed = find_sticky(store, id)) return *listed;
  if (store.stickies.size() >= kMaxStickies) return fail(kTooManyStickies);
  store.stickies.push_back(StickyRecord{.id = id});
  store.dirty = true;
  return store.stickies.back();
}

const StickyRecord* find_sticky(const StickyStore& store, const std::string& id) {
  // The pointer leads into the vector, so adding or removing a sticky can invalidate it.
  auto it = std::ranges::find(store.stickies, id, &StickyRecord::id);
  return it == store.stickies.end() ? nullptr : &*it;
}

bool is_sticky_open(const StickyStore& store, const std::string& id) { return find_sticky(store, id) != nullptr; }

void set_sticky_on_top(StickyStore& store, const std::string& id, bool on_top) {
  StickyRecord* record = find_mutable(store, id);
  if (!record || record->on_top == on_top) return;
  record->on_top = on_top;
  store.dirty = true;
}

void record_sticky_position(StickyStore& store, const std::string& id, std::int32_t x, std::int32_t y) {
  // Widened before std::abs, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  if (std::abs(static_cast<std::int64_t>(x)) > kMaxCoordinate ||
      std::abs(static_cast<std::int64_t>(y)) > kMaxCoordinate) {
    return;
  }
  // Where some systems park a minimised window; never a place to come back to.
  if (x < -31'999 && y < -31'999) return;
  StickyRecord* record = find_mutable(store, id);
  // An unknown id is ignored, so a late event cannot bring back a removed note. An empty x or y
  // never equals a number, so the first position is stored.
  if (!record || (record->x == x && record->y == y)) return;
  record->x = x;
  record->y = y;
  store.dirty = true;
}

void record_sticky_size(StickyStore& store, const std::string& id, std::uint32_t width, std::uint32_t height) {
  // A zero side is not a usable size; without this test it would be clamped and stored as 200.
  if (width == 0 || height == 0) return;
  StickyRecord* record = find_mutable(store, id);
  if (!record) return;
  // Clamped before the comparison, so going from 150 to 120 stays at 200 and does not mark the
  // store dirty.
  width = clamp_side(width);
  height = clamp_side(height);
  if (record->width == width && record->height == height) return;
  record->width = width;
  record->height = height;
  store.dirty = true;
}

void remove_sticky(StickyStore& store, const std::string& id) {
  if (std::erase_if(store.stickies, [&](const StickyRecord& r) { return r.id == id; }) > 0) store.dirty = true;
}

}  // namespace vellumry::sticky

#include "sticky/sticky_store.hpp"

namespace vellumry::sticky {

StickyStore load_sticky_notes(const std::filesystem::path& data_dir) {
  // Reading the saved layout lands with the sticky-note windows; until then none is open.
  return StickyStore{data_dir / "sticky-notes.json", {}, false};
}

Status save_sticky_notes(StickyStore& store) {
  // Nothing changes the layout before the sticky-note windows exist.
  if (!store.dirty) return {};
  return fail("The sticky-note layout cannot be saved yet.");
}

}  // namespace vellumry::sticky

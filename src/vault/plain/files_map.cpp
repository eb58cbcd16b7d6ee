#include "vault/plain/files_map.hpp"

namespace vellumry::vault {

namespace {
// The ordered object is a vector of members underneath; indexing it directly avoids
// the linear key search of its own accessors.
using Entries = Json::object_t::Container;
Entries& entries_of(Json& object) { return *object.get_ptr<Json::object_t*>(); }
const Entries& entries_of(const Json& object) { return *object.get_ptr<const Json::object_t*>(); }
}  // namespace

FilesMap::FilesMap(const Json& files) {
  if (files.is_object()) files_ = files;
  const Entries& entries = entries_of(files_);
  positions_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) positions_.emplace(entries[i].first, i);
}

const Json* FilesMap::find(const std::string& id) const {
  auto found = positions_.find(id);
  if (found == positions_.end()) return nullptr;
  return &entries_of(files_)[found->second].second;
}

void FilesMap::set(const std::string& id, Json value) {
  Entries& entries = entries_of(files_);
  if (auto found = positions_.find(id); found != positions_.end()) {
    entries[found->second].second = std::move(value);
    return;
  }
  positions_.emplace(id, entries.size());
  entries.emplace_back(id, std::move(value));
}

}  // namespace vellumry::vault

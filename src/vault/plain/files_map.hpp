#pragma once
// The files map (note id -> relative path of its file) as a JSON object that keeps the
// order of its keys, with lookups by hash instead of a walk over all notes.
#include <string>
#include <unordered_map>

#include "common/json.hpp"

namespace vellumry::vault {

class FilesMap {
 public:
  // A copy of `files` when it is an object, else an empty map.
  explicit FilesMap(const Json& files);

  const Json* find(const std::string& id) const;
  // Replaces the entry in place, or appends a new one.
  void set(const std::string& id, Json value);
  const Json& json() const { return files_; }
  Json take() { return std::move(files_); }

 private:
  Json files_ = Json::object();
  std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace vellumry::vault

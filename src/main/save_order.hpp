#pragma once
// Saves in the order the page sent them. The page's core script numbers each save as it is
// sent; the ways a save travels (a message, a memory file written on a thread of the web
// process, a worker here) each take their own time, so a save can arrive after a later one.
// A save older than one already written for the same page would put an earlier document back
// on disk: it is skipped, and answered as saved, since a newer document holds all it held.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace vellumry {

// The number the core script gave a save, and the page load it came from.
struct SaveStamp {
  std::string page;
  std::uint64_t seq = 0;
};

// The stamp in a save's arguments ("order": {"page", "seq"}); nullopt for a save without one
// or with one that cannot be read, which is written as it comes.
std::optional<SaveStamp> save_stamp_of(const Json& args);

// Touched under the notebook lock, with its own lock besides.
class SaveOrder {
 public:
  // Whether a save with the stamp is older than one already written. Only the notebook
  // window's page saves.
  bool is_stale(const std::optional<SaveStamp>& stamp) const;
  // The save was written: older ones from the same page are stale from now on.
  void written(const std::optional<SaveStamp>& stamp);

 private:
  mutable std::mutex mutex_;
  std::optional<SaveStamp> last_;
};

}  // namespace vellumry

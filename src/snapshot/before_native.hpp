#pragma once
// The one-time copy of the notebook kept in the data folder's "backups" before the
// program first writes to it, and the record of what became of it (before-native.json).
// Every function here runs with the notebook lock held.
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "snapshot/snapshot_limits.hpp"

namespace vellumry::snapshot {

inline constexpr const char* kSnapshotVersion = "1.3.3";
inline constexpr std::uint64_t kRecordCap = 65536;
inline constexpr std::int64_t kStalePartialMs = 600000;

inline constexpr const char* kNotEnoughSpace =
    "There is not enough free space on the drive for a copy of the notebook.";
inline constexpr const char* kSpaceUnknown = "Free space on the drive could not be checked.";
inline constexpr const char* kTooLarge = "The notebook is too large to copy while Vellumry starts.";
inline constexpr const char* kOverlap = "The notebook folder and the Vellumry profile overlap.";

std::filesystem::path backups_folder(const std::filesystem::path& data_dir);

// Decides from the record what this start does (copy, keep, retire or nothing), does it
// and answers the record now in force. Never fails: failures are recorded or ignored.
Json take_before_native_snapshot(const std::filesystem::path& data_dir, const std::filesystem::path& notebook,
                                 const std::string& version, std::int64_t now_ms, const SnapshotLimits& limits,
                                 const SnapshotServices& services = {});

// Removes the copy and records it as removed for `reason`; a failed removal answers the
// record unchanged and writes nothing.
Json remove_before_native_copy(const std::filesystem::path& data_dir, Json record, std::string_view reason);

// Called by enabling encryption, under the notebook lock, whatever its own outcome: an
// unencrypted complete copy of a notebook that is now encrypted is removed.
void remove_snapshot_on_encrypt(const std::filesystem::path& data_dir, const std::filesystem::path& notebook);

// Removes a folder with everything in it; a missing folder counts as removed.
Status remove_snapshot_folder(const std::filesystem::path& folder);

// The start-up thread's body, run by its caller with the notebook lock held: signals
// `started` and runs the copy with the system clock's time.
void run_before_native_snapshot(std::promise<void> started, const std::filesystem::path& data_dir,
                                const std::filesystem::path& notebook, const SnapshotLimits& limits = kSnapshotLimits,
                                const SnapshotServices& services = {});

// Milliseconds since the Unix epoch, truncated; 0 before the epoch.
std::int64_t system_time_ms();

}  // namespace vellumry::snapshot

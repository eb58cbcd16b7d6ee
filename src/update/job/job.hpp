#pragma once
// The update job: a downloaded, verified release waiting in its own folder under
// "updates" of the data folder, and its re-verification every time it is used.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "update/installed/identity.hpp"
#include "update/release/manifest.hpp"
#include "update/release/trust.hpp"

namespace vellumry::update {

enum class InstallKind { portable, installed };
std::string_view install_kind_name(InstallKind kind);

inline constexpr std::uint64_t kMaxJobFileBytes = 65'536;
inline constexpr std::uint64_t kMaxSignatureBytes = 256;

// 36 characters of a version-4 UUID, hexadecimal digits in either case.
bool is_job_id(std::string_view id);
// <data>/updates/<id>, or "Invalid update job.".
Result<std::filesystem::path> update_job_dir(const std::filesystem::path& data_dir, std::string_view id);

struct UpdateJob {
  std::string id;
  std::filesystem::path target;
  ReleaseManifest manifest;
  std::string old_hash;
  std::string nonce;
  std::uint32_t old_pid = 0;
  InstallKind kind = InstallKind::portable;
  std::string channel;
  std::filesystem::path folder;
  std::filesystem::path payload;
  std::optional<std::filesystem::path> setup;
};

// Loads job.json and checks the signed manifest, the payload and (installed kind) the
// setup against each other; `check_freshness` refuses a manifest over 90 days old.
Result<UpdateJob> load_update_job(const std::filesystem::path& data_dir, std::string_view id, const UpdateTrust& trust,
                                  bool check_freshness);

}  // namespace vellumry::update

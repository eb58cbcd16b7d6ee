/*
 * Makes the names of temporary files and recognises them again. A name is the target's name, a
 * dot, a random UUID and a fixed suffix, and both tests measure from the end because the target
 * part can have any length. The loose test accepts any UUID text; the strict one adds the letter
 * case and the digits that a generated name has.
 */
#include "os/atomic_temp_name.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include "common/utf8_text.hpp"
#include "common/uuid_text.hpp"

namespace vellumry::file_ops {
namespace {

constexpr std::size_t kUuidLength = 36;
constexpr std::string_view kSuffix = ".tmp";

// The UUID comes straight from the kernel: this layer sits below the crypto helpers.
OsResult<std::string> fresh_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop requests only what
  // is still lacking.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(OsError{errno});
    }
    filled += static_cast<std::size_t>(got);
  }
  return format_uuid_v4(bytes);
}

}  // namespace

OsResult<std::string> atomic_temp_name(std::string_view target_name) {
  auto uuid = fresh_uuid_v4();
  if (!uuid) return std::unexpected(uuid.error());
  return std::string(target_name) + "." + *uuid + std::string(kSuffix);
}

bool is_atomic_temp_name(std::string_view name) {
  // 1 + 36 + 4 = 41 characters. A name of exactly 41 passes the length test, with nothing before
  // the dot.
  constexpr std::size_t kTail = 1 + kUuidLength + kSuffix.size();  // ".<uuid>.tmp"
  if (name.size() < kTail || ascii_lower(name.substr(name.size() - kSuffix.size())) != kSuffix) return false;
  const std::string_view dotted = name.substr(name.size() - kTail, 1 + kUuidLength);
  return dotted.front() == '.' && is_uuid_text(dotted.substr(1));
}

bool is_own_atomic_temp_name(std::string_view name) {
  if (!is_atomic_temp_name(name) || !name.ends_with(kSuffix)) return false;
  const std::string_view uuid = name.substr(name.size() - kSuffix.size() - kUuidLength, kUuidLength);
  // The version digit and the variant digit that format_uuid_v4 sets.
  constexpr std::size_t kVersionAt = 14;
  // Groups of 8, 4 and 4 digits with their hyphens put the third group at 14 and the fourth at 14
  // + 4 + 1 = 19.
  constexpr std::size_t kVariantAt = 19;
  if (uuid[kVersionAt] != '4' || std::string_view("89ab").find(uuid[kVariantAt]) == std::string_view::npos) {
    return false;
  }
  // Lowering changes nothing only when there is no capital: "9f" passes, "9F" does not.
  return ascii_lower(uuid) == uuid;
}

}  // namespace vellumry::file_ops

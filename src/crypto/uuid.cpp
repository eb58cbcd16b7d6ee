/*
 * Draws 16 random bytes and hands them to the shared formatter; a failed draw yields its error
 * instead of an identifier.
 */
#include "crypto/uuid.hpp"

#include <array>

#include "common/uuid_text.hpp"
#include "crypto/random.hpp"

namespace vellumry::crypto {

Result<std::string> new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  if (auto filled = fill_random(bytes); !filled) return fail(filled.error());
  return format_uuid_v4(bytes);
}

}  // namespace vellumry::crypto

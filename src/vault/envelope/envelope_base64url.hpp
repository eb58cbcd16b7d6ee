#pragma once
// Base64url (RFC 4648 section 5) without padding, as the vault envelope writes its byte
// members; the web front end writes and reads the same form.
#include <optional>
#include <string>
#include <string_view>

#include "crypto/base64url.hpp"

namespace vellumry::vault {

using crypto::base64url_encode;

// Whether every character of `text` belongs to the base64url alphabet.
bool is_base64url_text(std::string_view text);

// Accepts a non-empty text of the 64 base64url characters alone ("=" refused) whose
// length is not one more than a multiple of four. The data-free low bits of the last
// character are ignored, as browsers' decoders do.
std::optional<std::string> base64url_decode(std::string_view text);

// Decodes `text` (whole groups of four characters, then a tail of two or three) into
// `out`, which holds its bytes; false at a character outside the alphabet.
bool base64url_decode_into(std::string_view text, char* out);

}  // namespace vellumry::vault

#pragma once
// UTF-8 text as the notebook files hold it.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumry {

bool is_valid_utf8(std::string_view bytes);

// Decodes leniently: every invalid sequence (its maximal valid prefix) becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// UTF-16 code units of UTF-8 text counted from its bytes: ASCII and lead bytes below
// 0xF0 count 1, lead bytes from 0xF0 count 2, continuation bytes 0.
std::size_t utf16_units(std::string_view utf8);

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t utf8_sequence_length(unsigned char lead);

// A-Z lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace vellumry

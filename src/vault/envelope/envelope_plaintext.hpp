#pragma once
// The notebook's plaintext in memory: compact JSON text written straight into memory
// that is wiped when dropped, and wiping of the strings of a JSON tree that is dropped.
#include "common/json.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::vault {

// The length of the compact JSON text of `value` (as compact_json writes it), and that
// text written to `out`, which holds exactly that many bytes: a writer places it within a
// buffer sized in advance, so that no copy of the text is left behind by growing it.
std::size_t compact_json_size(const Json& value);
void write_compact_json(const Json& value, std::uint8_t* out, std::size_t size);

// Overwrites every string value inside `value` with zeros and leaves `value` null.
void wipe_json(Json& value);

}  // namespace vellumry::vault

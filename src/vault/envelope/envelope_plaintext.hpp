#pragma once
// The notebook's plaintext in memory: compact JSON text written straight into memory
// that is wiped when dropped, and wiping of the strings of a JSON tree that is dropped.
#include "common/json.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::vault {

// The compact JSON text of `value` (as compact_json writes it) in one buffer sized in
// advance, so that no copy of the text is left behind by growing it.
crypto::SecretBytes compact_json_secret(const Json& value);

// The length of that text, and the text written to `out`, which holds exactly that many
// bytes: for a writer that places it within a larger buffer.
std::size_t compact_json_size(const Json& value);
void write_compact_json(const Json& value, std::uint8_t* out, std::size_t size);

// Overwrites every string value inside `value` with zeros and leaves `value` null.
void wipe_json(Json& value);

}  // namespace vellumry::vault

/*
 * Measures and writes compact JSON text and clears the strings of a JSON tree; the size must be
 * taken from the same unchanged value that is then written.
 */
#include "vault/envelope/envelope_plaintext.hpp"

#include "common/json_writer.hpp"
#include "crypto/wipe.hpp"

namespace vellumry::vault {

std::size_t compact_json_size(const Json& value) { return compact_json_length(value); }

void write_compact_json(const Json& value, std::uint8_t* out, std::size_t size) {
  write_compact_json_text(value, reinterpret_cast<char*>(out), size);
}

void wipe_json(Json& value) {
  switch (value.type()) {
    case Json::value_t::string: {
      auto& text = value.get_ref<std::string&>();
      // Wipes the whole capacity, as remnants of a longer string may lie beyond the current
      // length.
      crypto::wipe_memory(text.data(), text.capacity());
      break;
    }
    case Json::value_t::array:
    case Json::value_t::object:
      for (Json& item : value) wipe_json(item);
      break;
    default: break;
  }
  value = nullptr;
}

}  // namespace vellumry::vault

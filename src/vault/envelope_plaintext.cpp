/*
 * Produces compact JSON by running the nlohmann serializer twice, first into an output that only
 * counts and then into one that fills a buffer of that size. Both passes go through dump_to, so
 * they share its settings and their lengths agree. compact_json_secret combines them to allocate
 * the text once, and wipe_json clears a tree that is no longer needed.
 */
#include "vault/envelope_plaintext.hpp"

#include "crypto/wipe.hpp"

#include <cstring>
#include <memory>

namespace vellumry::vault {
namespace {

using Output = nlohmann::detail::output_adapter_protocol<char>;

class CountingOutput final : public Output {
 public:
  void write_character(char) override { ++count; }
  void write_characters(const char*, std::size_t length) override { count += length; }
  std::size_t count = 0;
};

class FixedOutput final : public Output {
 public:
  FixedOutput(std::uint8_t* at, std::size_t size) : at_(at), left_(size) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override {
    // Output beyond the buffer is dropped: with 5 bytes left, a run of 8 writes 5.
    const std::size_t n = length < left_ ? length : left_;
    std::memcpy(at_, s, n);
    at_ += n;
    left_ -= n;
  }

 private:
  std::uint8_t* at_;
  std::size_t left_;
};

void dump_to(const Json& value, std::shared_ptr<Output> output) {
  // With replace, invalid UTF-8 becomes a replacement character instead of raising an exception.
  nlohmann::detail::serializer<Json> writer(std::move(output), ' ', Json::error_handler_t::replace);
  writer.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
}

}  // namespace

std::size_t compact_json_size(const Json& value) {
  auto counter = std::make_shared<CountingOutput>();
  dump_to(value, counter);
  return counter->count;
}

void write_compact_json(const Json& value, std::uint8_t* out, std::size_t size) {
  dump_to(value, std::make_shared<FixedOutput>(out, size));
}

crypto::SecretBytes compact_json_secret(const Json& value) {
  crypto::SecretBytes text = crypto::SecretBytes::unset(compact_json_size(value));
  write_compact_json(value, text.data(), text.size());
  return text;
}

void wipe_json(Json& value) {
  switch (value.type()) {
    case Json::value_t::string: {
      auto& text = value.get_ref<std::string&>();
      crypto::wipe_memory(text.data(), text.capacity());
      break;
    }
    case Json::value_t::array:
    case Json::value_t::object:
      for (Json& item : value) wipe_json(item);
      break;
    default:
      break;
  }
  // Assigning null frees the children, so it has to come after they have been wiped.
  value = nullptr;
}

}  // namespace vellumry::vault

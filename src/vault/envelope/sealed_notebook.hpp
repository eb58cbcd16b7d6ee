#pragma once
// The sealed notebook {"vault", "archive"} as the JSON text it was sealed from, in memory
// wiped when dropped. Its archive (the note files as they were when encryption was
// enabled) is most of that text and is only ever passed on: it is checked when the text
// is read and carried into the next write as it stands, parsed only when asked for.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/json_scan.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::vault {

class SealedNotebook {
 public:
  // Reads decrypted text: nullopt unless it is one valid JSON object.
  static std::optional<SealedNotebook> from_text(crypto::SecretBytes text);
  // The notebook as compact JSON text (one that is not an object: no members).
  static SealedNotebook from_json(const Json& sealed);
  // "{}".
  static SealedNotebook empty();

  // The text to seal.
  std::string_view text() const { return text_.view(); }
  // The member's value, parsed; nullopt when there is none.
  std::optional<Json> member(std::string_view key) const;
  // The member's value as written; nullopt when there is none.
  std::optional<std::string_view> member_text(std::string_view key) const;
  // The number of elements of the member when it is an array, otherwise 0.
  std::size_t array_size(std::string_view key) const;
  // A notebook whose member `key` is `value`, in the same place (appended when there was
  // none); every other member is carried over as written.
  SealedNotebook with_member(std::string_view key, const Json& value) const;

 private:
  struct Member {
    std::string key;       // decoded
    std::string_view raw;  // as written between its quotation marks, within text_
    JsonSpan value;
  };
  const Member* find(std::string_view key) const;

  crypto::SecretBytes text_;
  std::vector<Member> members_;
};

}  // namespace vellumry::vault

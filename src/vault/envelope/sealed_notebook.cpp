/*
 * Keeps a JSON object as text together with the place of each member's key and value in it, so
 * that one value can be read or replaced without parsing the others. from_text finds these places
 * by scanning, while with_member writes a new text and records them on the way, leaving its source
 * unchanged. Values are offsets and raw keys are views into the text, so text_ and members_ belong
 * together and must change together.
 */
#include "vault/envelope/sealed_notebook.hpp"

#include <cstring>
#include <unordered_set>

#include "vault/envelope/envelope_plaintext.hpp"
#include "vault/notebook/scanned_json.hpp"

namespace vellumry::vault {

std::optional<SealedNotebook> SealedNotebook::from_text(crypto::SecretBytes text) {
  auto spans = scan_json_object(text.view());
  if (!spans) return std::nullopt;
  SealedNotebook notebook;
  notebook.members_.reserve(spans->size());
  std::unordered_set<std::string> seen;
  for (const JsonMemberSpan& span : *spans) {
    auto decoded = member_key(span);
    if (!decoded) return std::nullopt;
    std::string key = std::move(*decoded);
    if (!seen.insert(key).second) {
      // A repeated member is read as the JSON reader reads it (first place, last value)
      // and written anew.
      auto parsed = parse_json(text.view());
      if (!parsed || !parsed->is_object()) return std::nullopt;
      SealedNotebook rewritten = from_json(*parsed);
      // The parsed tree holds decrypted strings in ordinary memory, so it is wiped once the new
      // text has been written from it.
      wipe_json(*parsed);
      return rewritten;
    }
    notebook.members_.push_back({std::move(key), span.key, span.value});
  }
  // The raw keys collected above point into this buffer, so the move has to hand it over rather
  // than copy it.
  notebook.text_ = std::move(text);
  return notebook;
}

SealedNotebook SealedNotebook::from_json(const Json& sealed) {
  // Member by member, so that the text is written once and never scanned.
  SealedNotebook notebook = empty();
  if (!sealed.is_object()) return notebook;
  for (const auto& [key, value] : sealed.items()) notebook = notebook.with_member(key, value);
  return notebook;
}

SealedNotebook SealedNotebook::empty() {
  SealedNotebook notebook;
  notebook.text_ = crypto::SecretBytes(std::string_view("{}"));
  return notebook;
}

const SealedNotebook::Member* SealedNotebook::find(std::string_view key) const {
  for (const Member& member : members_) {
    if (member.key == key) return &member;
  }
  return nullptr;
}

std::optional<std::string_view> SealedNotebook::member_text(std::string_view key) const {
  const Member* found = find(key);
  if (!found) return std::nullopt;
  return text().substr(found->value.begin, found->value.end - found->value.begin);
}

std::optional<Json> SealedNotebook::member(std::string_view key) const {
  auto value = member_text(key);
  if (!value) return std::nullopt;
  return parse_scanned_json(*value);  // checked when the text was read
}

std::size_t SealedNotebook::array_size(std::string_view key) const {
  const Member* found = find(key);
  // Objects have an item count too, so the value's first character decides whether it is an array.
  return found && text()[found->value.begin] == '[' ? found->value.items : 0;
}

SealedNotebook SealedNotebook::with_member(std::string_view key, const Json& value) const {
  // This points into members_; the loops below recognise the replaced member by its address.
  const Member* replaced = find(key);
  std::string appended_key;
  if (!replaced) {
    // The key is escaped as a JSON string and loses its outer quotation marks: a"b is stored as
    // a\"b. Members already present reuse their raw form.
    appended_key = compact_json(Json(std::string(key)));
    appended_key = appended_key.substr(1, appended_key.size() - 2);
  }
  // The exact size is worked out before anything is written, so the buffer never grows and leaves
  // no old copy behind.
  const std::size_t value_size = compact_json_size(value);
  // "{", then "\"<key>\":<value>" per member with "," between them, then "}".
  std::size_t size = 2;
  std::size_t count = 0;
  for (const Member& member : members_) {
    // The 3 stands for two quotation marks and a colon. Adding "b":2 to {"a":1} gives 2 + 5 + 5
    // and one comma, 13 bytes.
    size += member.raw.size() + 3 + (&member == replaced ? value_size : member.value.end - member.value.begin);
    ++count;
  }
  if (!replaced) {
    size += appended_key.size() + 3 + value_size;
    ++count;
  }
  if (count > 1) size += count - 1;

  SealedNotebook next;
  next.text_ = crypto::SecretBytes::unset(size);
  next.members_.reserve(count);
  std::uint8_t* const start = next.text_.data();
  std::uint8_t* out = start;
  auto put = [&out](std::string_view bytes) {
    std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
  };
  // The spans are known as the text is written: it is not scanned again.
  auto put_member = [&](std::string key, std::string_view raw_key, const Member* kept) {
    if (!next.members_.empty()) put(",");
    put("\"");
    const std::size_t raw_at = static_cast<std::size_t>(out - start);
    put(raw_key);
    put("\":");
    // The value starts at the current write position; its end is filled in once the value has been
    // written.
    JsonSpan span{static_cast<std::size_t>(out - start), 0, 0};
    if (kept) {
      put(text().substr(kept->value.begin, kept->value.end - kept->value.begin));
      span.items = kept->value.items;
    } else {
      write_compact_json(value, out, value_size);
      out += value_size;
      span.items = value.is_array() || value.is_object() ? value.size() : 0;
    }
    span.end = static_cast<std::size_t>(out - start);
    next.members_.push_back({std::move(key), {}, span});
    // The raw key must point into the new text, since the notebook it came from may be dropped
    // first.
    next.members_.back().raw = std::string_view(reinterpret_cast<const char*>(start) + raw_at, raw_key.size());
  };
  put("{");
  // Going through the members in their old order keeps a replaced one in its place; a new one
  // follows at the end.
  for (const Member& member : members_) put_member(member.key, member.raw, &member == replaced ? nullptr : &member);
  if (!replaced) put_member(std::string(key), appended_key, nullptr);
  put("}");
  return next;
}

}  // namespace vellumry::vault

#include "vault/envelope/envelope.hpp"

#include <future>

#include "crypto/aes_gcm.hpp"
#include "vault/envelope/envelope_base64url.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/notebook/notebook_view.hpp"

namespace vellumry::vault {
namespace {

bool string_equals(const Json* value, std::string_view expected) {
  return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// An integer or a floating-point number of exactly this value (1 and 1.0 alike).
bool number_equals(const Json* value, double expected) {
  return value && value->is_number() && value->get<double>() == expected;
}

std::optional<std::string> decode_envelope_field(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return base64url_decode(value->get_ref<const std::string&>());
}

Result<OpenedEnvelope> open_with_key(ParsedVaultEnvelope parsed, crypto::SecretBytes key) {
  auto plain = crypto::aes256_gcm_open(key, parsed.iv, parsed.ciphertext, envelope_aad(parsed.id, parsed.salt));
  if (!plain) return fail(kWrongPassword);  // the derived key is wiped as it goes
  // The ciphertext is no longer needed: its memory goes back before the text is read.
  std::string().swap(parsed.ciphertext);
  auto notebook = SealedNotebook::from_text(std::move(*plain));
  if (!notebook) return fail(kWrongPassword);
  return OpenedEnvelope{VaultKey{std::move(parsed.id), std::move(parsed.salt), std::move(key)}, std::move(*notebook)};
}

}  // namespace

namespace {

constexpr std::string_view kCiphertextMember = R"(,"ciphertext":")";

}  // namespace

namespace {

struct StoredForm {
  Json head;                    // the members before the ciphertext
  std::string_view ciphertext;  // its base64url text, within the stored text
};

// The stored form ends in ,"ciphertext":"<base64url>"} . An unescaped quotation mark
// cannot stand inside a JSON string, so when the text after such a member opening is
// base64url alone, that member closes the top-level object, and the rest is read as the
// object it belongs to. The opening is looked for from the front: the members before it
// are short, the ciphertext is nearly all of the text. When an earlier member of that
// name comes first, the text after it is not base64url and the whole is read as JSON.
// A reader about to decode the ciphertext anyway may leave `check_value` off: a value
// that is not base64url then fails to decode, and that reader falls back to the check.
std::optional<StoredForm> split_stored_form(std::string_view text, bool check_value = true) {
  const std::size_t at = text.find(kCiphertextMember);
  if (at == std::string_view::npos || !text.ends_with("\"}")) return std::nullopt;
  const std::string_view value =
      text.substr(at + kCiphertextMember.size(), text.size() - at - kCiphertextMember.size() - 2);
  if (check_value && !is_base64url_text(value)) return std::nullopt;
  std::string head(text.substr(0, at));
  head += '}';
  auto object = parse_json(head);
  if (!object || !object->is_object()) return std::nullopt;
  return StoredForm{std::move(*object), value};
}

}  // namespace

Result<Json> parse_envelope_text(std::string_view text) {
  if (auto stored = split_stored_form(text)) {
    stored->head["ciphertext"] = std::string(stored->ciphertext);
    return std::move(stored->head);
  }
  return parse_json_reporting(text);
}

std::string envelope_aad(std::string_view id, std::string_view salt) {
  std::string aad = R"({"kind":")";
  aad += kEnvelopeKind;
  aad += R"(","version":1,"id":)";
  aad += Json(std::string(id)).dump(-1, ' ', false, Json::error_handler_t::replace);
  aad += R"(,"algorithm":"AES-256-GCM","kdf":{"name":"PBKDF2","hash":"SHA-256","iterations":)";
  aad += std::to_string(kKdfIterations);
  aad += R"(,"salt":)";
  aad += Json(std::string(salt)).dump(-1, ' ', false, Json::error_handler_t::replace);
  aad += "}}";
  return aad;
}

// The same shape rule as note ids: where the hyphens stand is not tested.
bool is_uuid_shaped(std::string_view text) { return is_note_id(text); }

namespace {

// The envelope's members before "ciphertext", in stored order, for a seal with `nonce`.
Json envelope_head(const VaultKey& key, std::string_view nonce) {
  Json envelope = Json::object();
  envelope["kind"] = kEnvelopeKind;
  envelope["version"] = 1;
  envelope["id"] = key.id;
  envelope["algorithm"] = kEnvelopeAlgorithm;
  envelope["kdf"] = Json::object();
  envelope["kdf"]["name"] = "PBKDF2";
  envelope["kdf"]["hash"] = "SHA-256";
  envelope["kdf"]["iterations"] = kKdfIterations;
  envelope["kdf"]["salt"] = key.salt;
  envelope["iv"] = base64url_encode(nonce);
  return envelope;
}

}  // namespace

std::string stored_form_opening(const VaultKey& key, std::string_view nonce) {
  std::string text = compact_json(envelope_head(key, nonce));
  text.pop_back();  // the closing brace
  text += kCiphertextMember;
  return text;
}

namespace {

// An envelope whose members are checked, its ciphertext still encoded.
struct CheckedFields {
  std::string id;
  std::string salt;
  std::string salt_bytes;
  std::string iv;
  std::string_view ciphertext;  // within the envelope or its text
};

// `ciphertext` stands for the envelope's member of that name when given.
Result<CheckedFields> check_fields(const Json& envelope, std::optional<std::string_view> ciphertext) {
  // The fixed members first, then the small encoded ones; the ciphertext, the only
  // large member, is left to be decoded last and only within its bound.
  const Json* kdf = member(envelope, "kdf");
  if (!kdf) return fail(kEnvelopeDamaged);
  if (!string_equals(member(envelope, "kind"), kEnvelopeKind) || !number_equals(member(envelope, "version"), 1) ||
      !string_equals(member(envelope, "algorithm"), kEnvelopeAlgorithm) ||
      !string_equals(member(*kdf, "name"), "PBKDF2") || !string_equals(member(*kdf, "hash"), "SHA-256") ||
      !number_equals(member(*kdf, "iterations"), kKdfIterations)) {
    return fail(kEnvelopeDamaged);
  }
  auto salt_bytes = decode_envelope_field(member(*kdf, "salt"));
  if (!salt_bytes) return fail(kEnvelopeDamaged);
  const Json* id = member(envelope, "id");
  if (!id || !id->is_string() || !is_uuid_shaped(id->get_ref<const std::string&>())) return fail(kEnvelopeDamaged);
  auto iv = decode_envelope_field(member(envelope, "iv"));
  if (!iv) return fail(kEnvelopeDamaged);
  if (!ciphertext) {
    const Json* stored = member(envelope, "ciphertext");
    if (!stored || !stored->is_string()) return fail(kEnvelopeDamaged);
    ciphertext = stored->get_ref<const std::string&>();
  }
  if (salt_bytes->size() != kSaltBytes || iv->size() != kIvBytes || ciphertext->size() > kMaxCiphertextChars) {
    return fail(kEnvelopeDamaged);
  }
  return CheckedFields{id->get<std::string>(), member(*kdf, "salt")->get<std::string>(), std::move(*salt_bytes),
                       std::move(*iv), *ciphertext};
}

std::optional<std::string> decode_ciphertext(std::string_view text) {
  auto sealed = base64url_decode(text);
  if (!sealed || sealed->size() < kTagBytes) return std::nullopt;
  return sealed;
}

Result<ParsedVaultEnvelope> parse_fields(const Json& envelope, std::optional<std::string_view> ciphertext) {
  auto checked = check_fields(envelope, ciphertext);
  if (!checked) return fail(checked.error());
  auto sealed = decode_ciphertext(checked->ciphertext);
  if (!sealed) return fail(kEnvelopeDamaged);
  return ParsedVaultEnvelope{std::move(checked->id), std::move(checked->salt), std::move(checked->salt_bytes),
                             std::move(checked->iv), std::move(*sealed)};
}

}  // namespace

Result<ParsedVaultEnvelope> parse_vault_envelope(const Json& envelope) { return parse_fields(envelope, std::nullopt); }

Result<ParsedVaultEnvelope> parse_vault_envelope_text(std::string_view text) {
  // The stored form's ciphertext is decoded from the text itself, never copied first, and
  // checked as it is decoded instead of in a pass of its own.
  if (auto stored = split_stored_form(text, /*check_value=*/false)) {
    if (auto checked = check_fields(stored->head, stored->ciphertext)) {
      if (auto sealed = decode_ciphertext(checked->ciphertext)) {
        return ParsedVaultEnvelope{std::move(checked->id), std::move(checked->salt), std::move(checked->salt_bytes),
                                   std::move(checked->iv), std::move(*sealed)};
      }
    }
  }
  auto envelope = parse_json_reporting(text);
  if (!envelope) return fail(envelope.error());
  return parse_vault_envelope(*envelope);
}

std::optional<crypto::SecretBytes> decrypt_vault_envelope(const ParsedVaultEnvelope& envelope,
                                                          const crypto::SecretBytes& key) {
  return crypto::aes256_gcm_open(key, envelope.iv, envelope.ciphertext, envelope_aad(envelope.id, envelope.salt));
}

namespace {

Result<OpenedEnvelope> open_parsed_envelope(ParsedVaultEnvelope parsed, std::string_view password) {
  auto key = derive_vault_key(password, parsed.salt_bytes);
  if (!key) return fail(key.error());
  return open_with_key(std::move(parsed), std::move(*key));
}

}  // namespace

Result<OpenedEnvelope> open_envelope_text(std::string text, std::string_view password) {
  auto stored = split_stored_form(text, /*check_value=*/false);
  auto checked = stored ? check_fields(stored->head, stored->ciphertext) : fail(kEnvelopeDamaged);
  if (!checked) {
    // Not the stored form (members after the ciphertext, say): read as parse_vault_envelope_text reads it.
    auto parsed = parse_vault_envelope_text(text);
    if (!parsed) return fail(parsed.error());
    std::string().swap(text);
    return open_parsed_envelope(std::move(*parsed), password);
  }
  // The key derivation, a fixed cost of its own, runs while the ciphertext is decoded.
  auto derive = [&password, salt = checked->salt_bytes] { return derive_vault_key(password, salt); };
  std::future<Result<crypto::SecretBytes>> derived;
  try {
    derived = std::async(std::launch::async, derive);
  } catch (const std::system_error&) {
    derived = std::async(std::launch::deferred, derive);  // no thread to spare: one after the other
  }
  auto sealed = decode_ciphertext(checked->ciphertext);
  auto key = derived.get();
  if (!key) return fail(key.error());
  if (!sealed) {
    // Not the stored form after all (the text after that member is not base64url alone):
    // read as JSON, as every envelope may be.
    auto parsed = parse_vault_envelope_text(text);
    if (!parsed) return fail(parsed.error());
    if (parsed->salt_bytes != checked->salt_bytes) return open_parsed_envelope(std::move(*parsed), password);
    return open_with_key(std::move(*parsed), std::move(*key));
  }
  std::string().swap(text);
  return open_with_key(ParsedVaultEnvelope{std::move(checked->id), std::move(checked->salt),
                                           std::move(checked->salt_bytes), std::move(checked->iv), std::move(*sealed)},
                       std::move(*key));
}

Result<SealedNotebook> open_envelope_text_with_key(std::string text, const VaultKey& key) {
  auto parsed = parse_vault_envelope_text(text);
  if (!parsed) return fail(parsed.error());
  std::string().swap(text);
  if (parsed->id != key.id || parsed->salt != key.salt) return fail(kChangedOnDisk);
  auto plain = decrypt_vault_envelope(*parsed, key.key);
  if (!plain) return fail(kChangedOnDisk);
  std::string().swap(parsed->ciphertext);
  auto notebook = SealedNotebook::from_text(std::move(*plain));
  if (!notebook) return fail(kChangedOnDisk);
  return std::move(*notebook);
}

}  // namespace vellumry::vault

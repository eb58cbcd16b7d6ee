#pragma once
// Test notebooks: documents, notes and an open vault over a temporary folder.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "crypto/base64.hpp"
#include "keystore/key_store.hpp"
#include "support/temp_folder.hpp"
#include "vault/plain/plain_engine.hpp"
#include "vault/vault.hpp"

namespace vellumry::test_support {

// A reversible stand-in for the key store that never touches the disk.
class FakeKeyStore final : public keystore::KeyStore {
 public:
  Result<std::string> encrypt(std::string_view text) override {
    if (fail_next) return fail("sealing failed");
    return "sealed:" + crypto::base64_encode(text);
  }
  Result<std::string> decrypt(std::string_view sealed) override {
    if (!sealed.starts_with("sealed:")) return fail(keystore::kKeyStoreUnavailable);
    auto text = crypto::base64_decode(sealed.substr(7));
    if (!text) return fail(keystore::kKeyStoreUnavailable);
    return *text;
  }
  bool fail_next = false;
};

// A note id whose first eight characters are `prefix` (hexadecimal).
inline std::string note_id(std::string_view prefix, int serial = 0) {
  char tail[16];
  std::snprintf(tail, sizeof tail, "%012x", serial);
  std::string id(prefix);
  id.resize(8, '0');
  return id + "-0000-4000-8000-" + tail;
}

inline Json make_note(const std::string& id, const std::string& title, const std::string& body,
                      const std::string& folder = "Notes", const std::string& edit_id = "e1") {
  return Json{{"id", id},
              {"editId", edit_id},
              {"title", title},
              {"folder", folder},
              {"body", body},
              {"favorite", false},
              {"createdAt", 1709629623042LL},
              {"updatedAt", 1709629623042LL},
              {"deletedAt", nullptr}};
}

inline Json make_document(Json notes, Json settings = Json::object({{"theme", "dark"}})) {
  return Json{{"notes", std::move(notes)}, {"settings", std::move(settings)}};
}

inline vault::Vault open_test_vault(const std::filesystem::path& folder) {
  return std::move(*vault::open_vault(folder, std::make_unique<FakeKeyStore>()));
}

// A document saved as the page saves it: as its JSON text.
inline Result<vault::SaveNotices> save_document(vault::Vault& vault, const Json& document,
                                                const vault::SaveDurable& durable = {}) {
  return vault::save_vault(vault, compact_json(document), durable);
}

// The stored document, read from the text the page is answered.
inline Result<Json> load_document(vault::Vault& vault) {
  auto text = vault::load_vault(vault);
  if (!text) return fail(text.error());
  return parse_json_reporting(*text);
}

// What the plain engine of the record remembers of the folder.
inline vault::FolderRecord& folder_record(vault::Vault& vault) {
  return dynamic_cast<vault::PlainEngine&>(*vault.engine).record();
}

struct FileStamp {
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

inline FileStamp stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {st.st_ino, st.st_mtim};
}

}  // namespace vellumry::test_support

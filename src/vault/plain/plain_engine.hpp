#pragma once
// The plain notebook engine: a folder of Markdown note files with the index
// ".quorvale/notebook.json" (vault/plain/notebook_loader.hpp reads it,
// vault/plain/notebook_writer.hpp writes it). Between calls it keeps the folder's record
// (vault/plain/folder_record.hpp).
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/notebook/notebook_engine.hpp"
#include "vault/plain/folder_record.hpp"

namespace vellumry::vault {

class PlainEngine final : public NotebookEngine {
 public:
  // The record then knows each note's text, which a save sends back unchanged for every
  // note not edited since.
  Result<std::string> load(const NotebookPlace& at) override;
  // Only the notes whose text the last save did not carry are read.
  Result<SaveNotices> save(const NotebookPlace& at, std::string_view document, const SaveDurable& durable) override;
  void finish_save() override { record_.old_copies.remove(); }
  // A plain notebook has no password, no key and no encrypted file.
  Result<Json> unlock(const NotebookPlace& at, std::string_view password) override;
  Status change_password(const NotebookPlace& at, std::string_view current, std::string_view next) override;
  Result<Json> backup(const NotebookPlace& at) override;
  Result<Json> migration_archive(const NotebookPlace& at) const override;
  // Never enabled nor locked; a plain folder is not scanned.
  Result<SecurityStatus> security_status(const NotebookPlace& at) override;
  void lock() override;

  // What the folder's reader and writer remember between calls.
  FolderRecord& record() { return record_; }

 private:
  // Notices a folder that lost the files the record names, before a save reads its document.
  void check_folder(const NotebookPlace& at);

  FolderRecord record_;
};

}  // namespace vellumry::vault

/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target.
 * Preparing does the steps that can fail without touching the target: create, copy the mode,
 * write, flush, close and verify. The resulting PreparedReplace owns the temporary name until it
 * is committed, discarded or dropped. Its pending_ flag marks that ownership, and each way out
 * clears it so that the name is given up once.
 */
#include "os/atomic_replace.hpp"

#include "os/atomic_temp_name.hpp"

namespace vellumry::file_ops {

PreparedReplace::PreparedReplace(const Handle& folder, std::string name, std::string temp_name,
                                 const ReplaceOptions& options)
    : folder_(&folder),
      name_(std::move(name)),
      temp_name_(std::move(temp_name)),
      replace_existing_(options.replace_existing),
      remove_temp_on_failure_(options.remove_temp_on_failure),
      flush_folder_(options.flush_folder) {}

PreparedReplace::PreparedReplace(PreparedReplace&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      temp_name_(std::move(other.temp_name_)),
      replace_existing_(other.replace_existing_),
      remove_temp_on_failure_(other.remove_temp_on_failure_),
      flush_folder_(other.flush_folder_),
      pending_(other.pending_) {
  // The temporary name now belongs to the new object; without this the destructor of the old one
  // would give it up as well.
  other.pending_ = false;
}

PreparedReplace::~PreparedReplace() {
  if (pending_) (void)abandon({});
}

Status PreparedReplace::abandon(std::string error) {
  // Cleared first so that the destructor does not try the removal a second time.
  pending_ = false;
  // Removal is best effort; the failure of the step itself is the one reported.
  if (remove_temp_on_failure_) (void)unlink_in(*folder_, temp_name_);
  return fail(std::move(error));
}

Result<PreparedReplace> prepare_replace(const Handle& folder, std::string_view name, std::string_view bytes,
                                        const ReplaceOptions& options) {
  return prepare_replace_streamed(
      folder, name, [bytes](const PieceSink& sink) { return sink(bytes); }, options);
}

Result<PreparedReplace> prepare_replace_streamed(const Handle& folder, std::string_view name,
                                                 const PieceProducer& produce, const ReplaceOptions& options) {
  auto temp_name = atomic_temp_name(name);
  if (!temp_name) return fail(temp_name.error().text());
  auto file = create_new_file(folder, *temp_name, options.new_file_mode);
  if (!file) return fail(file.error().text());

  // Built only after the create succeeded, so a failed create never leads to removing a file that
  // was not made here.
  PreparedReplace prepared(folder, std::string(name), std::move(*temp_name), options);
  auto abandon = [&](std::string error) -> Result<PreparedReplace> {
    (void)file->close();
    return fail(prepared.abandon(std::move(error)).error());
  };
  if (options.keep_existing_mode) {
    // Done before the first byte is written, so private content never sits under wider
    // permissions. A missing target, a folder or an unfollowed link leaves the mode the file was
    // created with.
    auto existing = info_in(folder, prepared.name_, options.follow_link_for_mode);
    if (existing && existing->kind == FileKind::regular) {
      if (auto kept = set_mode(*file, existing->mode); !kept) return abandon(kept.error().text());
    }
  }
  // The first piece is the write; the rest continue it.
  bool begun = false;
  const PieceSink sink = [&](std::string_view piece) -> Status {
    // write_all is the step that fault injection counts and write_more is not, so a replace counts
    // as one write however many pieces it has.
    auto written = begun ? write_more(*file, piece) : write_all(*file, piece);
    begun = true;
    if (!written) return fail(written.error().text());
    return {};
  };
  if (auto produced = produce(sink); !produced) return abandon(produced.error());
  // A producer that sent no piece still goes through write_all once, so an empty file is counted
  // like any other.
  if (!begun) {
    if (auto written = sink({}); !written) return abandon(written.error());
  }
  if (options.flush_file) {
    if (auto flushed = flush(*file); !flushed) return abandon(flushed.error().text());
  }
  // Closing can report a write error that came late, so it is checked before the file is verified
  // or renamed.
  if (auto closed = file->close(); !closed) return abandon(closed.error().text());
  if (options.verify) {
    if (auto verified = options.verify(folder, prepared.temp_name_); !verified) return abandon(verified.error());
  }
  return prepared;
}

Status PreparedReplace::committed() {
  // Cleared before the flush, whose failure must not lead to a removal: after an exchange the
  // temporary name holds the old file.
  pending_ = false;
  if (flush_folder_) {
    if (auto synced = flush(*folder_); !synced) return fail(synced.error().text());
  }
  return {};
}

Status commit_replace(PreparedReplace prepared) {
  if (auto renamed = rename_in(*prepared.folder_, prepared.temp_name_, prepared.name_, prepared.replace_existing_);
      !renamed) {
    return prepared.abandon(renamed.error().text());
  }
  return prepared.committed();
}

Result<bool> commit_replace_keeping_old(PreparedReplace prepared) {
  // Without permission to replace there can be no old file to keep: the rename either finds the
  // name free or fails.
  if (!prepared.replace_existing_) {
    if (auto done = commit_replace(std::move(prepared)); !done) return fail(done.error());
    return false;
  }
  // When this answers true the old content is under the temporary name. The caller needs a copy of
  // temp_name() from before the move to find it again.
  auto exchanged = exchange_in(*prepared.folder_, prepared.temp_name_, prepared.name_);
  if (!exchanged) return fail(prepared.abandon(exchanged.error().text()).error());
  if (auto done = prepared.committed(); !done) return fail(done.error());
  return *exchanged;
}

void discard_replace(PreparedReplace prepared) {
  // abandon removes the file only when this is set, so the caller's option is overridden here.
  prepared.remove_temp_on_failure_ = true;
  (void)prepared.abandon({});
}

Status replace_in(const Handle& folder, std::string_view name, std::string_view bytes, const ReplaceOptions& options) {
  auto prepared = prepare_replace(folder, name, bytes, options);
  if (!prepared) return fail(prepared.error());
  return commit_replace(std::move(*prepared));
}

}  // namespace vellumry::file_ops

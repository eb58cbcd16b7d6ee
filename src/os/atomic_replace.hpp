#pragma once
// Replacing a file all or nothing. The prepare half creates a temporary file beside the
// target ("<name>.<uuid>.tmp"), writes, flushes and closes it, and may read it back;
// the commit half renames it over the target and flushes the folder so the rename
// survives a power loss. Every step goes through file_ops, so fault injection reaches
// each of them.
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "os/file_ops.hpp"

namespace vellumry::file_ops {

struct ReplaceOptions {
  // Permission bits of a new target (the umask applies).
  unsigned new_file_mode = 0666;
  // A replaced regular file keeps its own permission bits: a private file stays private.
  bool keep_existing_mode = true;
  // Whether a link in the target's place is followed to read that mode. The rename
  // replaces the link itself, so by default the mode of what it points to is ignored.
  bool follow_link_for_mode = false;
  // False: an existing target is never replaced (the rename fails with EEXIST).
  bool replace_existing = true;
  // Delete the temporary file when a step fails (best effort); otherwise it stays
  // beside the target for the user to find.
  bool remove_temp_on_failure = true;
  // Checks the closed temporary file before the rename; its error stops the replace.
  std::function<Status(const Handle& folder, const std::string& temp_name)> verify;
  // Flush the folder after the rename; off when the caller flushes its folders once.
  bool flush_folder = true;
  // Flush the temporary file before it is closed. Off only for a batch whose caller
  // flushes the whole file system (fs_sync) after preparing and before committing any
  // of it, so that no rename ever names a file whose bytes may not be on the disk.
  bool flush_file = true;
};

class PreparedReplace;

// Prepares the replace of `name` in `folder`: a written, flushed, closed and verified
// temporary file. Fails with the OS error text of the first failed step, or the
// verifier's text.
Result<PreparedReplace> prepare_replace(const Handle& folder, std::string_view name, std::string_view bytes,
                                        const ReplaceOptions& options = {});

// Renames the prepared file over its target, then flushes the folder when the options
// say so. A failed folder flush is reported although the new content is in place.
Status commit_replace(PreparedReplace prepared);

// The same, leaving the file the target held under the temporary name (exchange_in) for the
// caller to remove later. Answers whether it did; false: there was none to keep.
Result<bool> commit_replace_keeping_old(PreparedReplace prepared);

// Gives up on a prepared file that did not fail itself (another step of its batch did):
// its temporary file is removed whatever the options say, as its text was never at risk.
void discard_replace(PreparedReplace prepared);

// The bytes handed over in pieces: `produce` calls the sink with each piece in order, so
// that a text too large to hold twice is never held whole. A failed piece or a failure
// of `produce` itself stops the replace with that error.
using PieceSink = std::function<Status(std::string_view piece)>;
using PieceProducer = std::function<Status(const PieceSink& sink)>;
Result<PreparedReplace> prepare_replace_streamed(const Handle& folder, std::string_view name,
                                                 const PieceProducer& produce, const ReplaceOptions& options = {});

// prepare_replace then commit_replace.
Status replace_in(const Handle& folder, std::string_view name, std::string_view bytes,
                  const ReplaceOptions& options = {});

// A temporary file waiting to be renamed over its target. Dropped without a commit it
// counts as a failure: the file is removed when the options say so. The folder handle
// it was prepared in must outlive it.
class PreparedReplace {
 public:
  PreparedReplace(PreparedReplace&& other) noexcept;
  PreparedReplace& operator=(PreparedReplace&&) = delete;
  ~PreparedReplace();

  const std::string& temp_name() const { return temp_name_; }

 private:
  friend Result<PreparedReplace> prepare_replace_streamed(const Handle&, std::string_view, const PieceProducer&,
                                                          const ReplaceOptions&);
  friend Status commit_replace(PreparedReplace prepared);
  friend Result<bool> commit_replace_keeping_old(PreparedReplace prepared);
  // Flushes the folder after the rename when the options say so.
  Status committed();

  // The same, leaving the file the target held under the temporary name (exchange_in) for the
  // caller to remove later. Answers whether it did; false: there was none to keep.
  Result<bool> commit_replace_keeping_old(PreparedReplace prepared);
  friend void discard_replace(PreparedReplace prepared);

  PreparedReplace(const Handle& folder, std::string name, std::string temp_name, const ReplaceOptions& options);
  // Gives up on the temporary file after a failed step; answers that step's error.
  Status abandon(std::string error);

  const Handle* folder_;
  std::string name_;
  std::string temp_name_;
  bool replace_existing_;
  bool remove_temp_on_failure_;
  bool flush_folder_;
  bool pending_ = true;
};

}  // namespace vellumry::file_ops

#pragma once
// What the copy needs to know about a notebook folder's files: whether the notebook is
// encrypted, and which files are its readable notebook files.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::snapshot {

// Whether anything is at ".quorvale/notebook.encrypted.json" or, failing that, at
// ".quorvale/protected.json" (links followed); "not found" is no, other failures their
// OS error text.
Result<bool> notebook_encrypted_at(const std::filesystem::path& notebook);

// Whether a file is one of the readable notebook files: a note ("*.md"), the temporary
// file of an interrupted note write ("*.md.<36 hex or ->.tmp"), the index
// ".quorvale/notebook.json" or its temporary file. `relative` uses "/".
bool readable_notebook_file(std::string_view name, std::string_view relative);

}  // namespace vellumry::snapshot

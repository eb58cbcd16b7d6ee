#pragma once
// Reading an opened file whole into one buffer sized from its length when it was opened,
// instead of growing it step by step: the encrypted notebook and the index run to a
// hundred megabytes, and each growth of such a buffer copies it and faults in new pages.
#include <cstdint>
#include <optional>

#include "os/file_ops.hpp"

namespace vellumry::vault {

// Its bytes, at most `limit` of them: a file that grew since it was opened is still read
// to its end, and one past the limit comes back truncated, as read_up_to answers.
file_ops::OsResult<file_ops::ReadResult> read_sized(const file_ops::OpenedFile& opened, std::uint64_t limit);

}  // namespace vellumry::vault

#pragma once
// Copying and digesting open files in pieces of 64 KiB, so that a source is read once
// and its SHA-256 comes from the very bytes that were written.
#include <string>

#include "common/result.hpp"
#include "os/file_ops.hpp"

namespace vellumry {

// Reads `source` to its end, writing every piece to `destination`; answers the SHA-256
// of the bytes read (64 lower-case hexadecimal characters) or the OS error text.
Result<std::string> copy_hashing(const file_ops::Handle& source, const file_ops::Handle& destination);

// The SHA-256 of an open file read to its end.
Result<std::string> sha256_of_open_file(const file_ops::Handle& file);

}  // namespace vellumry

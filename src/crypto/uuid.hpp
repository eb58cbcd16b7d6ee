#pragma once
#include <string>

#include "common/result.hpp"

namespace vellumry::crypto {

// A fresh random version-4 UUID, 36 lower-case characters with hyphens.
Result<std::string> new_uuid_v4();

}  // namespace vellumry::crypto

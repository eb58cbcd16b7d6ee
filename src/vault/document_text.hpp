#pragma once
// The compact JSON text of a whole notes document (a load's answer), written on a few
// threads: each element of its large arrays is measured, then written straight to its
// place in one buffer, so the text is never grown nor copied.
#include <string>

#include "common/json.hpp"

namespace vellumry::vault {

// compact_json(document), byte for byte. The buffer has room for one byte more, so a
// caller that puts a mark in front of the text moves it in place rather than copying it.
std::string document_text(const Json& document);

}  // namespace vellumry::vault

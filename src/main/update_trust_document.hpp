#pragma once
// The update trust document compiled into each executable: the release program and the
// test program each get their own source, generated at build time, never the core library.

namespace vellumry::build {

const char* update_trust_document();

}  // namespace vellumry::build

#pragma once
// The application's identity and its one capability, compiled in.
#include "assets/asset_table.hpp"
#include "shell/context.hpp"

namespace vellumry {

inline constexpr const char* kProductName = "Vellumry";
inline constexpr const char* kIdentifier = "software.quorvale.notes";
inline constexpr const char* kAppHost = "localhost";

shell::AppContext build_app_context(const assets::AssetTable& assets);

// Builds the context on a thread with an 8 MiB stack. A thread that cannot start, or a
// build that fails, ends the process with exit code 101 and no dialog.
shell::AppContext create_context_on_big_stack(const assets::AssetTable& assets);

}  // namespace vellumry

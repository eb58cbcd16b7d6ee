#pragma once
#include <memory>

#include "shell/shell.hpp"

namespace vellumry::shell {

// Builds the GTK + WebKitGTK shell. GTK must be usable (a display), else an error.
Result<std::unique_ptr<Shell>> build_gtk_shell(ShellConfig config);

// Whether the WebKitGTK runtime this build needs is present.
bool webview_runtime_available();

}  // namespace vellumry::shell

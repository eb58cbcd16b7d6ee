#pragma once
#include <memory>
#include <string_view>

#include "shell/shell.hpp"

namespace vellumry::shell {

// Builds the GTK + WebKitGTK shell. GTK must be usable (a display), else an error.
Result<std::unique_ptr<Shell>> build_gtk_shell(ShellConfig config);

// The bytes of the module WebKit loads into each web process (a shared library built with
// the program), and the file name it needs in its folder.
std::string_view page_extension_module();
inline constexpr std::string_view kPageExtensionFile = "libvellumry-page.so";

// Whether the WebKitGTK runtime this build needs is present.
bool webview_runtime_available();

}  // namespace vellumry::shell

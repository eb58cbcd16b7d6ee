#pragma once
// Which window may use which command. The shell already refuses the program's commands
// from pages outside the application origin; these checks tell the program's own
// windows apart, and every command passes exactly one of them (its row's caller rule in
// the command table) before its body acts.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/url.hpp"
#include "main/app_state.hpp"
#include "shell/shell.hpp"
#include "sticky/sticky_labels.hpp"

namespace vellumry {

inline constexpr std::string_view kAppScheme = "vellumry";
inline constexpr std::string_view kAppLocalhost = "vellumry.localhost";
inline constexpr std::string_view kMainLabel = "main";

inline constexpr const char* kUntrustedNotebook = "Untrusted notebook request.";
inline constexpr const char* kUntrustedSticky = "Untrusted sticky note request.";
inline constexpr const char* kStickyClosed = "This sticky note was closed.";

// The application's own pages: its scheme with any host, or http(s) on the localhost
// host form without a port of its own.
bool is_trusted_origin(const Url& url);

// Passes only the window labelled "main" while it shows one of the application's pages.
Status require_main_window(const shell::CallingWindow& window);

// Passes a sticky-note window on the application's pages whose note the layout still
// lists, and answers its note id. Takes the sticky-layout lock for the lookup only.
Result<std::string> require_sticky_window(const shell::CallingWindow& window, AppState& state);

// What a body of a sticky-window command is handed once the check passed.
struct StickyCaller {
  const shell::CallingWindow& window;
  std::string id;
};

}  // namespace vellumry

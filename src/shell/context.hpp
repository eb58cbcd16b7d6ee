#pragma once
// The application context: who the application is, where its pages come from and what
// they may do. Built once at start-up and owned by the shell for the life of the process.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellumry::assets {
class AssetTable;
}

namespace vellumry::shell {

// One allowed built-in command of the shell, for local pages in matching windows.
struct CapabilityEntry {
  std::string command;  // e.g. "event.listen"
  bool local_pages_only = true;
  std::vector<std::string> window_patterns;  // case-sensitive globs, "*" = any run
};

// A certificate that the page's web engine accepts for one host besides the system's
// roots: how the test program's pages reach its loopback fake servers.
struct PageTlsException {
  std::string certificate_pem;
  std::string host;
};

struct AppContext {
  std::string identifier;
  std::string scheme;      // the application scheme, e.g. "vellumry"
  std::string entry_host;  // "localhost": pages live at scheme://localhost/
  // Bytes of the .ico that becomes every window's default icon; absent when unavailable.
  std::optional<std::string> default_window_icon;
  const assets::AssetTable* assets = nullptr;  // static storage; never null in a built context
  std::vector<CapabilityEntry> capability;
  std::vector<std::string> global_scripts;            // injected into every page before its own scripts
  std::vector<PageTlsException> page_tls_exceptions;  // empty in the release program
  // A private folder holding only the program's module for its web processes (the one that
  // lets a page at rest give its freed memory back); absent: pages run without it.
  std::optional<std::filesystem::path> page_extension_folder;
};

}  // namespace vellumry::shell

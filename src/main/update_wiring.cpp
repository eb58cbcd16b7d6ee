/*
 * Gives the update service no way out: each fetch fails as unreachable, launcher and installation
 * check are null.
 */
#include "main/update_wiring.hpp"

namespace vellumry {

updater::Fetch update_fetch() {
  return [](const std::string&, const updater::FetchSink&) -> Status { return fail(updater::kUnreachable); };
}

updater::Launch update_launcher() { return nullptr; }

updater::VerifyInstallation installation_check() { return nullptr; }

}  // namespace vellumry

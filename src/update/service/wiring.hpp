#pragma once
// The update service's ways out of the process: the compiled-in trust, the HTTPS client,
// the launcher of the apply process and the installation check.
#include <string>

#include "net/build_config.hpp"
#include "update/service/health.hpp"
#include "update/service/updater.hpp"

namespace vellumry {

// The trust document of the executable's build configuration.
std::string update_trust_document(const net::BuildConfig& build);
updater::Fetch update_fetch(const net::BuildConfig& build);
updater::Launch update_launcher();
updater::VerifyInstallation installation_check();
updater::InstalledHealth installed_health();

}  // namespace vellumry

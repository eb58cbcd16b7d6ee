#pragma once
// The update service's ways out of the process: the compiled-in trust, the HTTPS client,
// the launcher of the apply process and the installation check.
#include "net/build_config.hpp"
#include "update/release/trust.hpp"
#include "update/service/health.hpp"
#include "update/service/updater.hpp"

namespace vellumry::update {

// The trust of the executable's build configuration, checked like any trust document.
Result<update::UpdateTrust> compiled_update_trust(const net::BuildConfig& build);
Fetch update_fetch(const net::BuildConfig& build);
Launch update_launcher();
VerifyInstallation installation_check();
InstalledHealth installed_health();

}  // namespace vellumry::update

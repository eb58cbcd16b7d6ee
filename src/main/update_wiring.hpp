#pragma once
// The update service's ways out of the process: the HTTPS client, the launcher of the
// apply process and the installation check.
#include "updater/updater.hpp"

namespace vellumry {

updater::Fetch update_fetch();
updater::Launch update_launcher();
updater::VerifyInstallation installation_check();

}  // namespace vellumry

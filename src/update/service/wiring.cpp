/*
 * Connects the update service to the build configuration, the HTTPS client, the process launcher
 * and the installed copy's checks. Each function returns a trust value or a callable that the
 * service can hold, which leaves the service itself free of these dependencies.
 */
#include "update/service/wiring.hpp"

#include "platform/process.hpp"
#include "update/apply/installed_apply.hpp"
#include "update/feed/http_fetch.hpp"
#include "update/installed/verify_installation.hpp"

namespace vellumry::update {

// The key views are copied into owned strings first, and make_update_trust decides whether the
// texts are acceptable, so its failure is passed on.
Result<update::UpdateTrust> compiled_update_trust(const net::BuildConfig& build) {
  auto texts = [](std::span<const std::string_view> list) {
    return std::vector<std::string>(list.begin(), list.end());
  };
  return update::make_update_trust(update::TrustTexts{std::string(build.update_feed_url),
                                                      std::string(build.update_dev_feed_url),
                                                      texts(build.update_stable_keys), texts(build.update_dev_keys)});
}

Fetch update_fetch(const net::BuildConfig& build) { return make_http_fetch(build.tls_roots_pem); }

Launch update_launcher() {
  // Success means only that the process started; how the apply ends is not reported here.
  return [](const std::filesystem::path& program, const std::vector<std::string>& arguments) -> Status {
    auto started = process::launch_clean_process(program, arguments);
    if (!started) return fail(started.error());
    // The apply process is not watched: it outlives this one.
    started->release();
    return {};
  };
}

VerifyInstallation installation_check() { return update::verify_installation; }

InstalledHealth installed_health() {
  return [](const update::UpdateJob& job, const std::filesystem::path& executable,
            const std::filesystem::path& data_dir) -> Status {
    // The job's manifest supplies the version to confirm, not the running copy.
    return update::acknowledge_installed_health(job.folder, executable, data_dir, job.manifest.version);
  };
}

}  // namespace vellumry::update

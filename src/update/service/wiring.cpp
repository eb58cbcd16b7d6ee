#include "update/service/wiring.hpp"

#include "common/json.hpp"
#include "update/apply/installed_apply.hpp"
#include "update/installed/verify_installation.hpp"
#include "platform/process.hpp"
#include "update/feed/http_fetch.hpp"

namespace vellumry {

std::string update_trust_document(const net::BuildConfig& build) {
  auto keys = [](std::span<const std::string_view> list) {
    Json array = Json::array();
    for (auto key : list) array.push_back(std::string(key));
    return array;
  };
  return compact_json(Json{{"schema", 1},
                           {"feedUrl", std::string(build.update_feed_url)},
                           {"devFeedUrl", std::string(build.update_dev_feed_url)},
                           {"stableKeys", keys(build.update_stable_keys)},
                           {"devKeys", keys(build.update_dev_keys)}});
}

updater::Fetch update_fetch(const net::BuildConfig& build) { return updater::make_http_fetch(build.tls_roots_pem); }

updater::Launch update_launcher() {
  return [](const std::filesystem::path& program, const std::vector<std::string>& arguments) -> Status {
    auto started = process::launch_clean_process(program, arguments);
    if (!started) return fail(started.error());
    // The apply process is not watched: it outlives this one.
    started->release();
    return {};
  };
}

updater::VerifyInstallation installation_check() { return installed::verify_installation; }

updater::InstalledHealth installed_health() {
  return [](const update::UpdateJob& job, const std::filesystem::path& executable,
            const std::filesystem::path& data_dir) -> Status {
    return installed::acknowledge_installed_health(job.folder, executable, data_dir, job.manifest.version);
  };
}

}  // namespace vellumry

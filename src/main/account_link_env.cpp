#include "main/account_link_env.hpp"

#include "platform/desktop_open.hpp"

namespace vellumry {

std::shared_ptr<const link::LinkEnv> account_link_env() {
  static const auto env = std::make_shared<const link::LinkEnv>(link::system_link_env(
      [](const std::string&, const std::string&) -> std::expected<link::RawLinkAnswer, link::LinkFailure> {
        return std::unexpected(link::LinkFailure::Unreachable);
      },
      [](const Url& url) { platform::open_web_url(url); }));
  return env;
}

}  // namespace vellumry

/*
 * Joins the device link to the real network and browser. A link request goes out as a JSON POST,
 * and its outcome comes back either as a raw answer or as one of four link failures.
 */
#include "main/account_link_env.hpp"

#include "net/build_config.hpp"
#include "net/http_client.hpp"
#include "platform/desktop_open.hpp"

namespace vellumry {
namespace {

std::expected<link::RawLinkAnswer, link::LinkFailure> post_to_account_service(const std::string& url,
                                                                              const std::string& json,
                                                                              const link::LinkCancelCheck& cancelled) {
  net::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = json;
  request.trust_roots = net::build_config().tls_roots_pem;
  request.max_body = link::kLinkBodyCap;
  request.cancelled = cancelled;
  auto got = net::http_request(request);
  // Any status counts as an answer, a 500 too; judging it is left to the caller. The failures
  // below cover only requests that gave no complete answer.
  if (got) return link::RawLinkAnswer{got->head.status, std::move(got->body)};
  const net::Failure& failure = got.error();
  if (failure.kind == net::FailureKind::Cancelled) return std::unexpected(link::LinkFailure::Cancelled);
  if (failure.kind == net::FailureKind::Certificate) return std::unexpected(link::LinkFailure::Untrusted);
  // An answer whose body could not be read is "unreadable"; no answer at all is "unreachable".
  const bool answered = failure.got_head || failure.kind == net::FailureKind::TooLarge;
  return std::unexpected(answered ? link::LinkFailure::Unreadable : link::LinkFailure::Unreachable);
}

}  // namespace

std::shared_ptr<const link::LinkEnv> account_link_env(const platform::TestFolder& test_folder) {
  // The test folder is captured by copy because the environment outlives this call, while the
  // parameter is only a reference.
  return std::make_shared<const link::LinkEnv>(link::system_link_env(
      post_to_account_service, [test_folder](const Url& url) { platform::open_web_url(url, test_folder); }));
}

}  // namespace vellumry

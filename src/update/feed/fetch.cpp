#include "update/feed/fetch.hpp"

namespace vellumry::updater {
namespace {
constexpr const char* kNotFound = "\x01not found";
}  // namespace

Result<std::string> read_update_body(const Fetch& fetch, const std::string& url, std::uint64_t cap,
                                     bool* not_found) {
  std::string body;
  FetchSink sink{
      [&](const FetchHead& head) -> Status {
        if (not_found && head.status == 404) return fail(kNotFound);
        if (head.status < 200 || head.status > 299 || (head.length && *head.length > cap)) {
          return fail("Update download was refused.");
        }
        return {};
      },
      [&](std::string_view piece) -> Status {
        if (body.size() + piece.size() > cap) return fail("Update response is too large.");
        body.append(piece);
        return {};
      }};
  auto fetched = fetch(url, sink);
  if (!fetched) {
    if (fetched.error() == kNotFound) {
      *not_found = true;
      return std::string();
    }
    return fail(fetched.error());
  }
  return body;
}

}  // namespace vellumry::updater

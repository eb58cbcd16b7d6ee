/*
 * Collects a whole answer in memory: the sink given to the fetch judges the head first, then
 * appends each piece while the cap allows.
 */
#include "update/feed/fetch.hpp"

namespace vellumry::update {
namespace {
constexpr const char* kRefused = "Update download was refused.";
}  // namespace

Result<std::string> read_update_body(const Fetch& fetch, const std::string& url, std::uint64_t cap) {
  std::string body;
  FetchSink sink{[&](const FetchHead& head) -> Status {
                   if (head.status == 404) return fail(ErrorKind::not_found, kRefused);
                   if (head.status < 200 || head.status > 299 || (head.length && *head.length > cap))
                     return fail(kRefused);
                   return {};
                 },
                 [&](std::string_view piece) -> Status {
                   // Counted even after the head passed, since a length need not be announced. The
                   // test precedes the append, so `body` never outgrows `cap`: with a cap of 10
                   // and 8 bytes held, a piece of 3 is refused.
                   if (body.size() + piece.size() > cap) return fail("Update response is too large.");
                   body.append(piece);
                   return {};
                 }};
  if (auto fetched = fetch(url, sink); !fetched) return fail(fetched.error());
  return body;
}

}  // namespace vellumry::update

/*
 * Runs a browser sign-in against the account service: starting it registers a fresh session and
 * opens its page, waiting polls until an approval can be opened into a connection kit, and
 * cancelling drops the session and tells the service. Starting must come first, since waiting and
 * reopening refuse when nothing is pending. The operations share the LinkState behind one lock,
 * which is released around network requests, sleeps and the browser. Its counter interrupts work
 * in progress: a start or a wait remembers one value of it and gives up once it differs.
 */
#include "link/link_flow.hpp"

#include "link/link_approval.hpp"

namespace vellumry::link {
namespace {

using namespace std::chrono_literals;

std::string json_string_field(const Json& value, const char* name) {
  return value.is_object() ? string_member(value, name).value_or("") : "";
}

// Sleeps in 100 ms steps on the steady clock, so a clock change cannot stretch a wait,
// and returns early once the counter moved away from `generation`.
void wait_unless_cancelled(const LinkContext& link, std::uint64_t generation, std::chrono::milliseconds duration) {
  const auto end = link.env->steady_now() + duration;
  for (;;) {
    if (link.state.lock()->counter != generation) return;
    if (link.env->steady_now() >= end) return;
    link.env->sleep(100ms);
  }
}

// Forgets `pending` (when it is still the one of `generation`).
void clear_if_current(const LinkContext& link, std::uint64_t generation) {
  auto held = link.state.lock();
  if (held->pending && held->generation == generation) held->pending.reset();
}

// The task owns copies of the origin and id and shares the env, so it can outlive the caller; it
// holds no reference to `link`. Its answer is dropped.
void send_cancel(const LinkContext& link, std::string id) {
  link.env->detach([env = link.env, origin = link.origin, id = std::move(id)] {
    (void)device_link_request(*env, origin, "/cancel", id);
  });
}

}  // namespace

// HTTP statuses are not judged here: a 404 or 429 is a successful result carrying its status. A
// body of 16384 bytes passes, one of 16385 is Unreadable, and text that is not JSON becomes a null
// body.
std::expected<LinkResponse, LinkFailure> device_link_request(const LinkEnv& env, const std::string& origin,
                                                             const std::string& suffix, const std::string& id,
                                                             const LinkCancelCheck& cancelled) {
  auto answer = env.post(origin + "/api/device-links" + suffix, compact_json(Json{{"id", id}}), cancelled);
  if (!answer) return std::unexpected(answer.error());
  if (answer->body.size() > kLinkBodyCap) return std::unexpected(LinkFailure::Unreadable);
  return LinkResponse{answer->status, parse_json(answer->body).value_or(Json())};
}

std::string link_failure_sentence(LinkFailure failure, const std::string& origin) {
  auto url = parse_url(origin);
  const std::string host = url && url->host ? *url->host : origin;
  switch (failure) {
    case LinkFailure::Untrusted:
      return "The certificate of " + host +
             " is not trusted, so Vellumry did not connect to it. Check the date and time of this computer, or "
             "try another network.";
    case LinkFailure::Unreadable: return kServiceUnreadable;
    case LinkFailure::Cancelled: return kCancelled;
    case LinkFailure::Unreachable: break;
  }
  return "Vellumry could not reach " + host + ". Check your connection and try again.";
}

Result<std::string> check_connection_kit_endpoint(const std::string& origin, std::string kit) {
  if (connection_kit_endpoint(kit) != origin) return fail(kOtherServer);
  return kit;
}

void cancel_pending_link(const LinkContext& link) {
  std::optional<PendingLink> taken;
  {
    auto held = link.state.lock();
    // The counter moves even with nothing pending, because a start whose request is still out has
    // stored nothing yet and can only be stopped this way.
    held->counter += 1;
    taken.swap(held->pending);
  }
  if (taken) send_cancel(link, taken->session.id);
  // The taken session's scalar is wiped as it goes out of scope.
}

Result<Json> start_link(const LinkContext& link) {
  cancel_pending_link(link);
  const std::uint64_t started_at = link.state.lock()->counter;
  auto session = new_link_session();
  if (!session) return fail(session.error());

  // A cancel or another start while the request is out ends it at once.
  auto superseded_start = [&link, started_at] { return link.state.lock()->counter != started_at; };
  auto response = device_link_request(*link.env, link.origin, "", session->id, superseded_start);
  if (!response) {
    // The service may have registered the id before the request was cut off, so it is told to drop
    // it.
    if (response.error() == LinkFailure::Cancelled) send_cancel(link, session->id);
    return fail(link_failure_sentence(response.error(), link.origin));
  }
  const Json* expires = response->body.is_object() ? member(response->body, "expiresAt") : nullptr;
  // Negative numbers, fractions and strings are refused here, so the conversion to uint64 below
  // cannot wrap.
  const bool valid =
      response->status == 201 && expires &&
      (expires->is_number_unsigned() || (expires->is_number_integer() && expires->get<std::int64_t>() >= 0));
  if (!valid) return fail(response->status == 429 ? kTooMany : kUnavailable);
  // The service may shorten the lifetime but not stretch it past ten minutes: at now = 1000000, an
  // expiresAt of 1300000 stands, while 2000000 becomes 1600000.
  const std::uint64_t deadline = std::min(expires->get<std::uint64_t>(), link.env->now_ms() + kMaxLinkLifetimeMs);

  auto page = parse_url(link_page_url(link.origin, *session));
  if (!page) return fail(kBadPageUrl);
  std::string code = link_verification_code(*session);
  const std::string id = session->id;
  bool superseded = false;
  {
    auto held = link.state.lock();
    // A cancel or another start while the request was out: this sign-in is dead already,
    // so nothing is stored or opened and the service is told in the background.
    if (held->counter != started_at) {
      superseded = true;
    } else {
      // If started_at was 5, storing makes the counter and the generation both 6; a wait for this
      // session goes on while the counter is 6, and the next cancel or store ends it.
      held->counter += 1;
      held->pending = PendingLink{std::move(*session), *page};
      held->deadline_ms = deadline;
      held->generation = held->counter;
    }
  }
  if (superseded) {
    send_cancel(link, id);
    return fail(kCancelled);
  }
  link.env->open_url(*page);
  return Json{{"code", std::move(code)}, {"expiresAt", deadline}};
}

Result<std::string> wait_for_link(const LinkContext& link) {
  std::string id;
  std::uint64_t deadline = 0, generation = 0;
  {
    auto held = link.state.lock();
    if (!held->pending) return fail(kStartAgain);
    id = held->pending->session.id;
    deadline = held->deadline_ms;
    generation = held->generation;
  }
  Result<std::string> result = fail(kCancelled);
  for (;;) {
    if (link.state.lock()->counter != generation) {
      result = fail(kCancelled);
      break;
    }
    if (link.env->now_ms() >= deadline) {
      result = fail(kExpired);
      break;
    }
    // A poll the service never answers must not hold a cancellation back.
    auto response = device_link_request(*link.env, link.origin, "/poll", id,
                                        [&link, generation] { return link.state.lock()->counter != generation; });
    if (response && response->status == 200 && json_string_field(response->body, "status") == "approved") {
      // The lock stays held through the opening, so a cancellation cannot wipe the
      // scalar in use.
      auto held = link.state.lock();
      // A cancel may have landed between the answer and this lock, so the session is checked again
      // before its scalar is used.
      if (!held->pending || held->generation != generation) {
        result = fail(kCancelled);
      } else {
        const Json& body = response->body;
        auto kit = open_link_approval(held->pending->session, json_string_field(body, "enc"),
                                      json_string_field(body, "iv"), json_string_field(body, "ciphertext"));
        result = kit ? check_connection_kit_endpoint(link.origin, std::move(*kit)) : kit;
      }
      break;
    }
    if (response && response->status == 404) {
      result = fail(kExpiredOrUsed);
      break;
    }
    // Failed requests, other statuses and answers not yet approved all land here and are retried
    // until the deadline; only a 429 slows the pace from 2 to 10 seconds.
    wait_unless_cancelled(link, generation, response && response->status == 429 ? 10000ms : 2000ms);
  }
  clear_if_current(link, generation);
  return result;
}

Status reopen_link(const LinkContext& link) {
  std::optional<Url> page;
  {
    auto held = link.state.lock();
    if (!held->pending) return fail(kStartAgain);
    // The page is copied so that the browser opens without the lock; the counter is left alone, so
    // a wait in progress goes on.
    page = held->pending->page;
  }
  link.env->open_url(*page);
  return {};
}

}  // namespace vellumry::link

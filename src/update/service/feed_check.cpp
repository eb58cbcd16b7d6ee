// The feed check: every channel's signed manifest is read and verified, its floor raised,
// and the newest release above the running version offered.
#include <algorithm>

#include "common/utf8_text.hpp"
#include "update/release/version.hpp"
#include "update/service/updater.hpp"

namespace vellumry::update {
namespace {

constexpr const char* kCheckingMessage = "Checking for a signed update…";
constexpr std::uint64_t kMaxSignatureBody = 256;

// A verified release with the exact bytes and signature it came with, since the download verifies
// and stores those again.
struct Candidate {
  update::ReleaseManifest manifest;
  std::string bytes;
  std::string signature;
};

// How a channel's check ended; of several failed channels, the later failure in this order
// is the one the user is told.
enum class ChannelOutcome { nothing, verified, unreachable, no_setup, damaged, not_genuine };

// A failed read: the network's, or an answer that arrived and was refused.
ChannelOutcome read_failure(const Error& error) {
  // A refused answer counts as damaged, even a missing one; read_channel sorts out an unpublished
  // manifest before calling this.
  return error.kind() == ErrorKind::unreachable ? ChannelOutcome::unreachable : ChannelOutcome::damaged;
}

// Fills `verified` only when it returns ChannelOutcome::verified.
ChannelOutcome read_channel(Updater& u, const std::string& channel, std::optional<Candidate>& verified) {
  const std::string base = u.settings.config.trust.base_for(channel) + channel;
  auto bytes = read_update_body(u.settings.config.fetch, base + ".json", update::kMaxManifestBytes);
  // A channel with nothing published is not a failed check.
  if (!bytes)
    return bytes.error().kind() == ErrorKind::not_found ? ChannelOutcome::nothing : read_failure(bytes.error());
  // Once a manifest exists its signature must too: a signature that is not found counts as
  // damaged, not as nothing published.
  auto signature = read_update_body(u.settings.config.fetch, base + ".json.sig", kMaxSignatureBody);
  if (!signature) return read_failure(signature.error());
  if (!is_valid_utf8(*signature)) return ChannelOutcome::not_genuine;
  auto manifest =
      update::verify_signed_manifest(*bytes, *signature, u.settings.config.trust, channel,
                                     update::ManifestCheck{u.settings.clock(), u.saved.floor(channel), true});
  if (!manifest) {
    return manifest.error().kind() == ErrorKind::not_genuine ? ChannelOutcome::not_genuine : ChannelOutcome::damaged;
  }
  // Returns before the floor is touched, so a release this installation cannot use does not raise
  // it.
  if (u.settings.config.kind == update::InstallKind::installed && !manifest->installer) return ChannelOutcome::no_setup;
  // Changes the state in memory only; check_for_update saves it after all channels are read.
  u.saved.floor(channel) = manifest->version;
  verified = Candidate{std::move(*manifest), std::move(*bytes), std::move(*signature)};
  return ChannelOutcome::verified;
}

// What a check that found nothing says about its worst failure: never blaming the network
// for an answer that arrived.
const char* failed_check_text(ChannelOutcome worst) {
  // Called only for outcomes above `verified`, so the default stands for unreachable.
  switch (worst) {
    case ChannelOutcome::not_genuine: return kFeedNotGenuine;
    case ChannelOutcome::damaged: return kFeedDamaged;
    case ChannelOutcome::no_setup: return "No installed update is published. Try again later.";
    default: return kFeedUnreachable;
  }
}

}  // namespace

// Reads the channels one after another, saves the floors, then offers the best candidate. One
// failed channel does not stop the others, and its failure is told only when no newer release was
// found.
Json check_for_update(Updater& u) {
  const Phase phase = update_phase(u);
  if (!u.settings.config.can_update || phase == Phase::installing) return update_status_json(u);
  const bool was_ready = phase == Phase::ready;
  // A release that is already downloaded stays ready during the check and after a failed one, so
  // losing the network does not take it away.
  set_update_phase(u, was_ready ? Phase::ready : Phase::checking, kCheckingMessage);
  const Phase failed_phase = was_ready ? Phase::ready : Phase::error;

  // Stable is read on either setting; dev comes on top of it.
  std::vector<std::string> channels{"stable"};
  if (u.settings.channel == "dev") channels.push_back("dev");
  std::vector<Candidate> candidates;
  ChannelOutcome worst = ChannelOutcome::nothing;
  for (const auto& channel : channels) {
    std::optional<Candidate> verified;
    const auto outcome = read_channel(u, channel, verified);
    worst = std::max(worst, outcome);
    if (!verified) continue;
    auto newer = update::compare_versions(verified->manifest.version, u.settings.config.version);
    if (!newer) return set_update_phase(u, failed_phase, newer.error());
    if (*newer == std::strong_ordering::greater) candidates.push_back(std::move(*verified));
  }
  // Saved even without a candidate, so that the floors reached in this check last.
  if (auto saved = save_update_state(u); !saved) return set_update_phase(u, failed_phase, saved.error());
  // Newest first. The sort is stable, so if both channels carry the same version, the stable
  // channel's copy wins.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return update::version_newer(a.manifest.version, b.manifest.version) == true;
  });
  if (candidates.empty()) {
    // `verified` ranks just above `nothing`, so anything higher is a failure. If stable verified
    // without a newer release and dev was unreachable, the user hears of the failure, not that the
    // version is current.
    if (worst > ChannelOutcome::verified) return set_update_phase(u, failed_phase, failed_check_text(worst));
    return was_ready ? set_update_phase(u, Phase::ready, kReadyMessage)
                     : set_update_phase(u, Phase::current, "You have the latest available version.");
  }
  Candidate& best = candidates.front();
  // The same version already downloaded keeps its offer and job. Anything else replaces the offer
  // and drops the pending job, which belonged to the earlier one.
  if (!(was_ready && u.live.offered && u.live.offered->manifest.version == best.manifest.version)) {
    u.live.offered = OfferedRelease{best.manifest, best.bytes, best.signature, false};
    u.saved.pending.reset();
    u.saved.queued = false;
    if (auto saved = save_update_state(u); !saved) return set_update_phase(u, failed_phase, saved.error());
  }
  // Read after the possible replacement, where a new offer starts unstaged and so shows as
  // available.
  const bool staged = u.live.offered->staged;
  const std::string version = best.manifest.version;
  return change_status(u, [&](StatusFields& s) {
    s.phase = staged ? Phase::ready : Phase::available;
    s.available_version = version;
    s.message = staged ? kReadyMessage : "Version " + version + " is available.";
  });
}

}  // namespace vellumry::update

#pragma once
// The silent run of a release's setup into an installation folder.
#include <filesystem>

#include "common/result.hpp"
#include "update/installed/apply_timings.hpp"
#include "update/installed/identity.hpp"

namespace vellumry::update {

// Starts the setup with "/S", "--updated", "/currentuser", "/D=<folder>" (streams to
// /dev/null, the environment unchanged) and waits for it within the timings' polls.
// A setup that fails or times out is ended with everything it started before the
// answer, so it can no longer write into the folder a rollback then moves. `started` is
// told the setup's process id (the leader of its own group) as soon as it runs.
Status run_setup(const std::filesystem::path& setup, const std::filesystem::path& folder, const ApplyTimings& timings,
                 const SetupStarted& started = {});

}  // namespace vellumry::update

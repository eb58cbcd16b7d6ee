// Update bodies whose module has not landed yet: each answers that updates are not
// available yet. update_status is complete already, since it only copies the last
// published status.
#include "main/update_commands.hpp"

namespace vellumry {

namespace {
constexpr const char* kPending = "Updates are not available in this build yet.";
}  // namespace

Result<Json> update_status(const shell::CallingWindow&, AppState& state) {
  if (!state.latest_update_status) return Json(nullptr);
  return *state.latest_update_status->lock();
}

Result<Json> update_startup(const shell::CallingWindow&, AppState&) { return fail(kPending); }
Result<Json> update_check(const shell::CallingWindow&, AppState&) { return fail(kPending); }
Result<Json> update_download(const shell::CallingWindow&, AppState&) { return fail(kPending); }
Result<Json> update_queue(const shell::CallingWindow&, AppState&) { return fail(kPending); }
Result<Json> update_install(std::shared_ptr<shell::App>, const shell::CallingWindow&, AppState&,
                            const std::optional<Json>&) {
  return fail(kPending);
}
Status update_ready(const shell::CallingWindow&, AppState&) { return fail(kPending); }

}  // namespace vellumry

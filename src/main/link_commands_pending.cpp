// Device-link bodies whose module has not landed yet: each answers that signing in with
// a device link is not available yet.
#include "main/link_commands.hpp"

namespace vellumry {

namespace {
constexpr const char* kPending =
    "Signing in from the browser is not available in this build yet. You can still paste a connection kit.";
}  // namespace

Result<Json> link_start(const shell::CallingWindow&, AppState&) { return fail(kPending); }
Result<std::string> link_wait(const shell::CallingWindow&, AppState&) { return fail(kPending); }
Status link_reopen(const shell::CallingWindow&, AppState&) { return fail(kPending); }
Status link_cancel(const shell::CallingWindow&, AppState&) { return fail(kPending); }

}  // namespace vellumry

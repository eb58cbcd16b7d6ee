// Sticky-note bodies whose module has not landed yet: each answers that sticky notes are
// not available yet.
#include "main/sticky_commands.hpp"

namespace vellumry {

namespace {
// One text for both groups of commands, so the two kinds of window show the same message.
constexpr const char* kPending = "Sticky notes are not available in this build yet.";
}  // namespace

// These signatures match those in sticky_commands.cpp, so a program can link only one of the two
// files. The parameters are unnamed because none is read: no store or window is touched.
Status sticky_open(const shell::CallingWindow&, AppState&, const std::string&) { return fail(kPending); }
Result<std::vector<std::string>> sticky_restore(const shell::CallingWindow&, AppState&) { return fail(kPending); }
Status sticky_send(const shell::CallingWindow&, AppState&, const std::string&, const Json&) { return fail(kPending); }
Status sticky_forget(const shell::CallingWindow&, AppState&, const std::string&) { return fail(kPending); }

Status sticky_ready(const StickyCaller&, AppState&) { return fail(kPending); }
Status sticky_edit(const StickyCaller&, AppState&, const std::string&, std::uint64_t) { return fail(kPending); }
Status sticky_reveal(const StickyCaller&, AppState&) { return fail(kPending); }
Status sticky_close(const StickyCaller&, AppState&) { return fail(kPending); }
Result<bool> sticky_pin(const StickyCaller&, AppState&, bool) { return fail(kPending); }
// A failure rather than false, so the page can tell "not available" from "not pinned".
Result<bool> sticky_pinned(const StickyCaller&, AppState&) { return fail(kPending); }
Status sticky_drag(const StickyCaller&, AppState&) { return fail(kPending); }

}  // namespace vellumry

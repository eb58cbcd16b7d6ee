// The device-link command bodies (the runner has passed the main-window check): the link
// operations over the application state's pending sign-in.
#include "main/link_commands.hpp"

#include "link/link_flow.hpp"
#include "main/account_link_env.hpp"

namespace vellumry {
namespace {

link::LinkContext context_of(AppState& state) {
  return {state.link, state.sync_origin, state.link_env ? state.link_env : account_link_env(state.test_folder)};
}

}  // namespace

Result<Json> link_start(const shell::CallingWindow&, AppState& state) { return link::start_link(context_of(state)); }

Result<std::string> link_wait(const shell::CallingWindow&, AppState& state) {
  return link::wait_for_link(context_of(state));
}

Status link_reopen(const shell::CallingWindow&, AppState& state) { return link::reopen_link(context_of(state)); }

Status link_cancel(const shell::CallingWindow&, AppState& state) {
  link::cancel_pending_link(context_of(state));
  return {};
}

}  // namespace vellumry

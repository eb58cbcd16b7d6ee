#pragma once
// The page commands that carry a whole notebook (the save's arguments, the load's answer),
// which the notebook window may post instead of sending as a message
// (shell/posted_call.hpp). A posted call is checked for its caller before its text is read,
// and its text is read on the command's worker, several elements at once; from there on
// it is the same call as a message.
#include <cstdint>

#include "common/result.hpp"
#include "main/command_runner.hpp"
#include "main/command_table.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// The longest arguments text the notebook window may post: the largest index the program
// reads again; a document beyond it could not be saved either.
inline constexpr std::uint64_t kPostedCallCap = 4ull << 30;

// Refuses a posted call of any other command, or from a caller its row refuses.
Status admit_posted_call(const CommandEntry& entry, shell::InvokeRequest& request, AppState& state);

// Reads a posted call's arguments text into its arguments (nothing to do for a message);
// "The request could not be read." unless the text is one JSON object. Of a save, only
// the text is checked, and its "data" stays text, left in the request's arguments text.
Status read_posted_args(shell::InvokeRequest& request);

// The save command: its document as the text a posted call left, or from its arguments.
void run_save_command(CommandCall& call);
// The save command's one argument, as its row lists it and a call sent as a message reads it.
inline constexpr arg::JsonInPlace kSavedDocument{"data"};

}  // namespace vellumry

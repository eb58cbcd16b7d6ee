#pragma once
// Building, finding and bringing forward sticky-note windows, and their page hooks.
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "main/app_state.hpp"
#include "shell/shell.hpp"
#include "sticky/sticky_store.hpp"

namespace vellumry {

inline constexpr const char* kStickyTitle = "Sticky note - Vellumry";
// The page tells a sticky-note window from the notebook window by this address.
inline constexpr const char* kStickyPage = "index.html?window=sticky";

// Opens the record's window, or brings an open one forward when `focus` is set. The
// check and the build are one step on the UI thread, which a worker waits for holding
// no lock, so two opens of one note give one window. Nothing is built once the
// notebook window is gone.
Status open_sticky_window(const std::shared_ptr<shell::App>& app, const AppState& state,
                          const sticky::StickyRecord& record, bool focus);

// Opens each record's window without focus, in order; answers the ids that opened or
// were open already. A window that fails to open is left out; its record stays.
std::vector<std::string> open_saved_stickies(const std::shared_ptr<shell::App>& app, const AppState& state,
                                             const std::vector<sticky::StickyRecord>& records);

// Un-minimises, shows (not in test mode) and focuses a window, ignoring failures.
void bring_forward(shell::App& app, const std::string& label, bool test_mode);

// The hooks of a sticky window's page.
void on_sticky_page_load(shell::App& app, const std::string& label, bool test_mode, bool focus, shell::PageLoad stage);
bool on_sticky_navigation(const std::string& target, const platform::TestFolder& test_folder);

}  // namespace vellumry

#pragma once
// The events the program sends its pages, by the window that receives them. The page's
// contract (notes/src/bridge/commands.json) lists the same, and tests/main/page_commands_test.cpp
// compares the two: an event is sent by its name here, never by a literal.
#include <array>
#include <string_view>

#include "sticky/sticky_page_events.hpp"

namespace vellumry {

// To the notebook window.
inline constexpr std::string_view kLockedEvent = "vault:locked";
// What a save set aside: {"notices": [sentence, ...]}.
inline constexpr std::string_view kSaveNoticeEvent = "vault:notice";
// Before a session lock: save what is on screen, then lock.
inline constexpr std::string_view kLockRequestEvent = "vault:lock-request";
inline constexpr std::string_view kDownloadDoneEvent = "download:done";
inline constexpr std::string_view kMaximizedEvent = "window:maximized";
inline constexpr std::string_view kMainCloseRequestEvent = "window:close-request";
inline constexpr std::string_view kStickyRequestEvent = "sticky:request";
inline constexpr std::string_view kStickyEditEvent = "sticky:edit";
inline constexpr std::string_view kStickyRevealEvent = "sticky:reveal";
inline constexpr std::string_view kUpdatesChangedEvent = "updates:changed";

// To a sticky-note window.
inline constexpr std::string_view kStickyNoteEvent = "sticky:note";

inline constexpr std::array kNotebookWindowEvents{
    kLockedEvent,           kSaveNoticeEvent,    kLockRequestEvent, kDownloadDoneEvent, kMaximizedEvent,
    kMainCloseRequestEvent, kStickyRequestEvent, kStickyEditEvent,  kStickyRevealEvent, kUpdatesChangedEvent,
};
inline constexpr std::array kStickyWindowEvents{kStickyNoteEvent, sticky::kCloseRequestEvent,
                                                sticky::kFlushRequestEvent};

}  // namespace vellumry

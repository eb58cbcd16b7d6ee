#pragma once
namespace vellumry::shell {
class App;
}

namespace vellumry::sticky {

// Asks every sticky-note window to be destroyed (not closed), so that their records stay
// listed; does not wait and takes no lock of the program.
void close_sticky_windows(shell::App& app);

}  // namespace vellumry::sticky

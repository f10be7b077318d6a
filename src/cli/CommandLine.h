#pragma once

namespace cfgvault {

// The window's own option: the page it opens on ("log", "history:ALIAS"), as a
// notice's action asks for it.
inline constexpr const char* WindowShowOption = "--show";

// Whether the program's arguments ask for a command rather than the window: any
// argument does, except the toolkit's own one-dash options of the window
// ("-platform offscreen", "-session …" when a desktop session is restored) and
// the window's --show.
bool isCommandLine(int argc, char** argv);

// Runs the command the arguments name, without a display, tray or
// single-instance guard, and returns the exit status: 0 done, 1 a host failed,
// 2 a usage or set-up error (its message on one line of standard error).
int runCommandLine(int argc, char** argv);

} // namespace cfgvault

#pragma once

#include <memory>

namespace cfgvault {

// Turns the echo of the terminal on standard input off for its life and back on
// after, so that what is typed (a password) never shows; the line end still
// shows, so the next output starts on a line of its own. Does nothing when
// standard input is no terminal.
//
// A signal that ends the process meanwhile (Ctrl+C, Ctrl+\, a kill, a hang-up)
// first gives the terminal its settings back: a shell left without echo looks
// broken. The process then ends by that signal as it would have.
class TerminalEchoOff {
public:
    TerminalEchoOff();
    ~TerminalEchoOff();
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved; // the settings to restore; none when nothing was changed
};

} // namespace cfgvault

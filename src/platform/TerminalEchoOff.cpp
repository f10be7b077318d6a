#include "platform/TerminalEchoOff.h"

#include <termios.h>
#include <unistd.h>

namespace cfgvault {

struct TerminalEchoOff::Saved {
    termios settings{};
};

TerminalEchoOff::TerminalEchoOff() {
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0)
        return;
    termios quiet = settings;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0)
        m_saved = std::make_unique<Saved>(Saved{settings});
}

TerminalEchoOff::~TerminalEchoOff() {
    if (m_saved)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved->settings);
}

} // namespace cfgvault

#include "platform/TerminalEchoOff.h"

#include <array>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace cfgvault {

namespace {

// The signals whose default action ends the process while a prompt waits.
constexpr std::array EndingSignals{SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// What the handler restores. Written only while the handlers are not installed,
// read only by the handler: nothing but plain data is safe there.
termios g_settingsToRestore{};

// Async-signal-safe throughout: tcsetattr, sigaction and raise are.
void restoreAndEnd(int signalNumber) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_settingsToRestore);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    // Delivered once this handler returns, since the signal is blocked within it:
    // the process ends by it, and its parent sees which.
    ::raise(signalNumber);
}

} // namespace

struct TerminalEchoOff::Saved {
    termios settings{};
    std::array<struct sigaction, EndingSignals.size()> handlers{};
    std::array<bool, EndingSignals.size()> replaced{};
};

TerminalEchoOff::TerminalEchoOff() {
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0)
        return;
    auto saved = std::make_unique<Saved>();
    saved->settings = settings;
    g_settingsToRestore = settings;

    // The handlers stand before the echo goes off, so that no signal finds it off
    // without them. A signal that is ignored or handled already keeps its way.
    struct sigaction restoring {};
    restoring.sa_handler = restoreAndEnd;
    sigemptyset(&restoring.sa_mask);
    for (int signalNumber : EndingSignals)
        sigaddset(&restoring.sa_mask, signalNumber);
    for (size_t i = 0; i < EndingSignals.size(); ++i) {
        struct sigaction& before = saved->handlers[i];
        if (::sigaction(EndingSignals[i], nullptr, &before) != 0 ||
            (before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL)
            continue;
        saved->replaced[i] = ::sigaction(EndingSignals[i], &restoring, nullptr) == 0;
    }

    termios quiet = settings;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    m_saved = std::move(saved);
}

TerminalEchoOff::~TerminalEchoOff() {
    if (!m_saved)
        return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved->settings);
    for (size_t i = 0; i < EndingSignals.size(); ++i) {
        if (m_saved->replaced[i])
            ::sigaction(EndingSignals[i], &m_saved->handlers[i], nullptr);
    }
}

} // namespace cfgvault

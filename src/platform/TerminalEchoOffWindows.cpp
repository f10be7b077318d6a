#include "platform/TerminalEchoOff.h"

#include <windows.h>

namespace cfgvault {

namespace {

// What the console handler restores; plain data, set before the handler stands.
HANDLE g_input = nullptr;
DWORD g_modeToRestore = 0;

// A console keeps its mode after the program ends: Ctrl+C at the prompt gives
// the echo back first, then lets the event go on to end the process.
BOOL WINAPI restoreOnEvent(DWORD) {
    SetConsoleMode(g_input, g_modeToRestore);
    return FALSE;
}

} // namespace

struct TerminalEchoOff::Saved {
    HANDLE input = nullptr;
    DWORD mode = 0;
};

TerminalEchoOff::TerminalEchoOff() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode))
        return;
    g_input = input;
    g_modeToRestore = mode;
    SetConsoleCtrlHandler(restoreOnEvent, TRUE);
    SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
    m_saved = std::make_unique<Saved>(Saved{.input = input, .mode = mode});
}

TerminalEchoOff::~TerminalEchoOff() {
    if (!m_saved)
        return;
    SetConsoleMode(m_saved->input, m_saved->mode);
    SetConsoleCtrlHandler(restoreOnEvent, FALSE);
    // The Enter that ended the hidden line was not shown either.
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), L"\r\n", 2, &written, nullptr);
}

} // namespace cfgvault

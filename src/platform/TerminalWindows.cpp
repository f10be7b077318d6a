#include "platform/Terminal.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <io.h>

namespace cfgvault::Terminal {

namespace {

DWORD handleNameOf(Stream stream) {
    switch (stream) {
    case Stream::Input:
        return STD_INPUT_HANDLE;
    case Stream::Output:
        return STD_OUTPUT_HANDLE;
    case Stream::Error:
        break;
    }
    return STD_ERROR_HANDLE;
}

} // namespace

// A console, not a pipe, a file or the NUL device (which _isatty counts too).
bool isTerminal(Stream stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(handleNameOf(stream)), &mode) != 0;
}

std::optional<int> columns(Stream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (stream == Stream::Input ||
        !GetConsoleScreenBufferInfo(GetStdHandle(handleNameOf(stream)), &info))
        return std::nullopt;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return width > 0 ? std::optional<int>(width) : std::nullopt;
}

bool coloursAllowed() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && noColour[0] != '\0')
        return false;
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0)
        return false;
    // The console shows colours once asked to read escape sequences (Windows 10).
    DWORD mode = 0;
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return !GetConsoleMode(output, &mode) ||
           SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void useUtf8Console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

} // namespace cfgvault::Terminal

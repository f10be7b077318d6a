#include "platform/Terminal.h"

#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cfgvault::Terminal {

namespace {

int descriptorOf(Stream stream) {
    switch (stream) {
    case Stream::Input:
        return STDIN_FILENO;
    case Stream::Output:
        return STDOUT_FILENO;
    case Stream::Error:
        break;
    }
    return STDERR_FILENO;
}

} // namespace

bool isTerminal(Stream stream) {
    return ::isatty(descriptorOf(stream)) == 1;
}

std::optional<int> columns(Stream stream) {
    winsize size{};
    if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return int(size.ws_col);
    return std::nullopt;
}

bool coloursAllowed() {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour && noColour[0] != '\0')
        return false;
    const char* term = std::getenv("TERM");
    return !(term && std::strcmp(term, "dumb") == 0);
}

void useUtf8Console() {}

} // namespace cfgvault::Terminal

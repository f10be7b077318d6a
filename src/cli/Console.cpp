#include "cli/Console.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace cfgvault {

namespace {

void write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Turns the terminal's echo off for its life and back on after.
class EchoOff {
public:
    explicit EchoOff(int fd) : m_fd(fd) {
        if (::tcgetattr(fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = ::tcsetattr(fd, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (m_active)
            ::tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

} // namespace

void Console::printLine(const QString& line) {
    write(stdout, line + QLatin1Char('\n'));
}

void Console::print(const QString& text) {
    write(stdout, text);
}

void Console::printError(const QString& text) {
    write(stderr, text);
}

bool Console::inputIsTerminal() const {
    return ::isatty(STDIN_FILENO) == 1;
}

bool Console::errorIsTerminal() const {
    return ::isatty(STDERR_FILENO) == 1;
}

std::optional<QString> Console::readLine() {
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    if (c == EOF && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

std::optional<QString> Console::askHidden(const QString& prompt) {
    printError(prompt);
    EchoOff echoOff(STDIN_FILENO);
    return readLine();
}

bool Console::askYes(const QString& question) {
    printError(question);
    const std::optional<QString> answer = readLine();
    return answer && (answer->startsWith(QLatin1Char('y')) || answer->startsWith(QLatin1Char('Y')));
}

} // namespace cfgvault

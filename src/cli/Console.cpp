#include "cli/Console.h"

#include "cli/VisibleControls.h"
#include "platform/Terminal.h"
#include "platform/TerminalEchoOff.h"

#include <cstdio>
#include <string>

namespace cfgvault {

namespace {

void write(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void write(FILE* stream, const QString& text) {
    write(stream, text.toUtf8());
}

} // namespace

void Console::printLine(const QString& line) {
    print(line + QLatin1Char('\n'));
}

void Console::print(const QString& text) {
    write(stdout, outputIsTerminal() ? visibleControls(text) : text);
}

void Console::printBytes(const QByteArray& bytes) {
    write(stdout, bytes);
}

void Console::printError(const QString& text) {
    write(stderr, errorIsTerminal() ? visibleControls(text) : text);
}

void Console::printErrorBytes(const QByteArray& bytes) {
    write(stderr, bytes);
}

bool Console::inputIsTerminal() const {
    return Terminal::isTerminal(Terminal::Stream::Input);
}

bool Console::outputIsTerminal() const {
    return Terminal::isTerminal(Terminal::Stream::Output);
}

bool Console::errorIsTerminal() const {
    return Terminal::isTerminal(Terminal::Stream::Error);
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
    const TerminalEchoOff echoOff;
    return readLine();
}

bool Console::askYes(const QString& question) {
    printError(question);
    const std::optional<QString> answer = readLine();
    return answer && (answer->startsWith(QLatin1Char('y')) || answer->startsWith(QLatin1Char('Y')));
}

} // namespace cfgvault

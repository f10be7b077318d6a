/*
 * Carries a command's text and bytes to the standard streams and reads its answers from standard
 * input. Text has its control characters made visible when the stream is a terminal, then joins
 * the byte output in write(), which adds the journal's prefixes and flushes. Each stream remembers
 * whether it stands at a line start, so this holds across calls.
 */
#include "cli/Console.h"

#include "cli/VisibleControls.h"
#include "platform/Terminal.h"
#include "platform/TerminalEchoOff.h"

#include <cstdio>
#include <string>

namespace cfgvault {

Console::Console() {
    const JournalStream journal = JournalStream::ofProcess();
    m_output = {.file = stdout, .toJournal = journal.readsOutput()};
    m_error = {.file = stderr, .toJournal = journal.readsError()};
}

// A text written in pieces (a prompt, then its answer's echo) keeps the prefix
// of its first piece: the journal reads one line as one entry.
void Console::write(Stream& stream, const QByteArray& bytes, Priority priority) {
    QByteArray out = bytes;
    if (stream.toJournal) {
        const QByteArray prefix = JournalStream::prefix(priority);
        out.clear();
        for (const char c : bytes) {
            // The prefix waits for the first byte of a line: "a\nb\n" gets two prefixes, and the
            // closing "\n" adds none until more is written. An empty line gets one too.
            if (stream.atLineStart)
                out += prefix;
            out += c;
            stream.atLineStart = c == '\n';
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stream.file);
    std::fflush(stream.file);
}

void Console::printLine(const QString& line, Priority priority) {
    print(line + QLatin1Char('\n'), priority);
}

void Console::print(const QString& text, Priority priority) {
    write(m_output, (outputIsTerminal() ? visibleControls(text) : text).toUtf8(), priority);
}

void Console::printBytes(const QByteArray& bytes) {
    write(m_output, bytes, Priority::Info);
}

void Console::printError(const QString& text, Priority priority) {
    write(m_error, (errorIsTerminal() ? visibleControls(text) : text).toUtf8(), priority);
}

void Console::printErrorBytes(const QByteArray& bytes) {
    write(m_error, bytes, Priority::Info);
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
    // `c` is an int so that the byte 0xFF stays distinct from EOF.
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    // A last line without "\n" is still returned; the call after it gives nothing. An empty line
    // gives an empty string instead, so callers can tell the two apart.
    if (c == EOF && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

std::optional<QString> Console::askHidden(const QString& prompt) {
    printError(prompt, Priority::Info);
    // A named object, so that it lives until readLine() has returned; a temporary would be gone
    // before the first character is read.
    const TerminalEchoOff echoOff;
    return readLine();
}

bool Console::askYes(const QString& question) {
    printError(question, Priority::Info);
    const std::optional<QString> answer = readLine();
    // The end of input counts as no, and so does an answer with a space before its "y".
    return answer && (answer->startsWith(QLatin1Char('y')) || answer->startsWith(QLatin1Char('Y')));
}

} // namespace cfgvault

#pragma once

#include "platform/JournalStream.h"

#include <QString>

#include <cstdio>
#include <optional>

namespace cfgvault {

// Standard input, output and error of a command. Text goes out as UTF-8, as the
// log file holds it; nothing else in the command writes to the streams.
//
// What goes to standard output or standard error on a terminal shows its control
// characters (visibleControls): the text a command prints comes in part from
// devices and files, and an escape sequence in it would act on the terminal. To a
// pipe or a file it goes as it is.
//
// Run under systemd with a stream connected to the journal, every line written
// to that stream begins with its priority (JournalStream), so that the journal
// can tell the failures from the rest.
class Console {
public:
    using Priority = JournalStream::Priority;

    Console();

    // One line on standard output, flushed: a reader of a pipe sees each host as
    // it finishes.
    void printLine(const QString& line, Priority priority = Priority::Info);
    // Text on standard output (a table, a JSON document).
    void print(const QString& text, Priority priority = Priority::Info);
    // Bytes on standard output exactly as they are, terminal or not: for output
    // that must stay byte for byte in a pipe, or that is made fit for the terminal
    // already. The journal's priorities still begin its lines: the journal takes
    // them off, and a line of the bytes that looks like one cannot pass for it.
    void printBytes(const QByteArray& bytes);
    // Text on standard error (messages, prompts); on a terminal its control
    // characters show, as on standard output: a message may quote a file or a device.
    void printError(const QString& text, Priority priority);
    // Bytes on standard error exactly as they are: the progress line's own
    // terminal controls.
    void printErrorBytes(const QByteArray& bytes);

    bool inputIsTerminal() const;
    bool outputIsTerminal() const;
    bool errorIsTerminal() const;

    // One line of standard input without its line end; nothing at its end.
    std::optional<QString> readLine();
    // Asks on standard error and reads the answer from the terminal on standard
    // input with its echo off, so that a password never shows on the screen.
    std::optional<QString> askHidden(const QString& prompt);
    // Asks on standard error; true only for an answer that begins with "y" or "Y".
    bool askYes(const QString& question);

private:
    struct Stream {
        FILE* file = nullptr;
        bool toJournal = false;
        bool atLineStart = true; // where the next byte goes: a prefix comes first
    };

    // The one way out: every line prefixed with its priority when the journal reads.
    static void write(Stream& stream, const QByteArray& bytes, Priority priority);

    Stream m_output;
    Stream m_error;
};

} // namespace cfgvault

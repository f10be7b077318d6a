#pragma once

#include <QString>

#include <optional>

namespace cfgvault {

// Standard input, output and error of a command. Text goes out as UTF-8, as the
// log file holds it; nothing else in the command writes to the streams.
class Console {
public:
    // One line on standard output, flushed: a reader of a pipe sees each host as
    // it finishes.
    void printLine(const QString& line);
    // Text on standard output as it is (a table, a JSON document).
    void print(const QString& text);
    // Text on standard error as it is (progress lines, prompts).
    void printError(const QString& text);

    bool inputIsTerminal() const;
    bool errorIsTerminal() const;

    // One line of standard input without its line end; nothing at its end.
    std::optional<QString> readLine();
    // Asks on standard error and reads the answer from the terminal on standard
    // input with its echo off, so that a password never shows on the screen.
    std::optional<QString> askHidden(const QString& prompt);
    // Asks on standard error; true only for an answer that begins with "y" or "Y".
    bool askYes(const QString& question);
};

} // namespace cfgvault

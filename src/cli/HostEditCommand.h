#pragma once

#include "cli/Command.h"
#include "runs/HostRow.h"

#include <optional>

namespace cfgvault {

// "host add" and "host edit": the host editor's Save without the editor. The
// same field rules, the same six values written in the same order, in one
// store transaction. The password never comes from the command line: it is read
// from standard input (--password-stdin) or asked on the terminal without echo.
class HostEditCommand : public Command {
public:
    enum class Mode { Add, Edit };
    explicit HostEditCommand(Mode mode) : m_mode(mode) {}

    QString name() const override;
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override;
    int run(const QCommandLineParser& parser, Console& console) const override;

    // The editor's rules over a host about to be saved: every field filled, no
    // control characters, an Alias that names one folder. The problem, or nothing.
    static std::optional<QString> fieldProblem(const HostRow& host);
    // Writes the host under its Alias as the editor's Save does.
    static void save(const HostRow& host);

private:
    HostRow edited(const QCommandLineParser& parser, const QString& alias) const;
    std::optional<QString> password(const QCommandLineParser& parser, const QString& alias,
                                    Console& console) const;

    Mode m_mode;
};

} // namespace cfgvault

#pragma once

#include "cli/Command.h"
#include "model/Host.h"

#include <optional>

namespace cfgvault {

// "host add" and "host edit": the host editor's Save without the editor. The
// same field rules, the same values written in the same order, in one store
// transaction; a new address clears the host's pinned key. The password never comes from the
// command line: it is read from standard input (--password-stdin) or asked on the terminal without
// echo.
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

private:
    Host edited(const QCommandLineParser& parser, const QString& alias) const;
    std::optional<QString> password(const QCommandLineParser& parser, const QString& alias,
                                    Console& console) const;

    Mode m_mode;
};

} // namespace cfgvault

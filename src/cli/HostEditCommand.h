#pragma once

#include "cli/Command.h"
#include "model/Host.h"

#include <optional>

namespace cfgvault {

// "host add" and "host edit": the host editor's Save without the editor. The
// same field rules, the same values written in the same order, in one store
// transaction; a new address clears the host's pinned key. The password never comes from the
// command line: it is read from standard input (--password-stdin) or asked on the terminal without
// echo, or a password command gives it at each attempt (--password-command). The credentials go
// where secrets are kept (HostSecrets); when no keyring takes them, the command says so.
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
    // The password given, if any; `needed`: an edit that must have one.
    std::optional<QString> password(const QCommandLineParser& parser, const QString& alias,
                                    Console& console, bool needed = false) const;

    Mode m_mode;
};

} // namespace cfgvault

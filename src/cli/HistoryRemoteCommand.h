#pragma once

#include "cli/Command.h"

namespace cfgvault {

// "history push" sends the history to its remote by hand; "history token"
// keeps the https remote's token where the hosts' secrets are kept.
class HistoryRemoteCommand : public Command {
public:
    enum class Action { Push, Token };
    explicit HistoryRemoteCommand(Action action) : m_action(action) {}

    QString name() const override;
    QString summary() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    QList<CommandArgument> arguments() const override { return {}; }
    int run(const QCommandLineParser& parser, Console& console) const override;

private:
    int push(Console& console) const;
    int keepToken(const QCommandLineParser& parser, Console& console) const;

    Action m_action;
};

} // namespace cfgvault

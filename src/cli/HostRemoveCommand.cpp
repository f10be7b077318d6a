/*
 * Removes one stored host without a question, after looking its alias up; the removal itself,
 * credentials included, is left to HostSecrets.
 */
#include "cli/HostRemoveCommand.h"

#include "cli/CommandError.h"
#include "model/HostRepository.h"
#include "model/HostSecrets.h"

#include <QCommandLineParser>

namespace cfgvault {

QString HostRemoveCommand::description() const {
    return QStringLiteral(
        "Removes the host ALIAS from the store, asking nothing. Its backup files stay\n"
        "in the store folder.");
}

QList<CommandArgument> HostRemoveCommand::arguments() const {
    return {CommandArgument{QStringLiteral("ALIAS"), QStringLiteral("The host to remove."),
                            QStringLiteral("ALIAS")}};
}

int HostRemoveCommand::run(const QCommandLineParser& parser, Console&) const {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        throw CommandError(QStringLiteral("host remove takes one ALIAS"));
    // Names the host exactly as stored, so that nothing but that host goes.
    const std::optional<Host> named = HostRepository::find(positional.first());
    // An alias that matches nothing is an error, so a script notices a misspelt name instead of
    // taking it for done.
    if (!named)
        throw CommandError(QStringLiteral("no host is named '%1'").arg(positional.first()));
    // Takes the alias found in the store, not the one typed, which may differ in case.
    HostSecrets::erase(named->alias);
    return 0;
}

} // namespace cfgvault

#include "cli/HostRemoveCommand.h"

#include "cli/CommandError.h"
#include "cli/StoreHostSource.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"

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
    const StoreHostSource named(positional);
    SettingsStore store(HostsKeyPath);
    store.EraseSection(named.row(1).alias);
    store.release();
    return 0;
}

} // namespace cfgvault

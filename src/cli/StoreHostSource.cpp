/*
 * Builds a run's host table from the store once, at construction. readHosts() reads every host
 * with its credentials decoded, and the constructors append all of them, or only the named ones,
 * behind a blank first row. Later changes in the store do not reach an object already built.
 */
#include "cli/StoreHostSource.h"

#include "cli/CommandError.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/StoreText.h"
#include "store/SettingsStore.h"

#include <algorithm>

namespace cfgvault {

// The blank HostRow takes the header's place, so the first host is row 1, the row currentRow()
// returns.
StoreHostSource::StoreHostSource() : m_rows{HostRow{}} {
    m_rows += readHosts();
}

StoreHostSource::StoreHostSource(const QStringList& aliases) : m_rows{HostRow{}} {
    const QList<HostRow> hosts = readHosts();
    // Duplicates are not removed: an alias given twice gets two rows.
    for (const QString& alias : aliases) {
        const auto found = std::find_if(hosts.begin(), hosts.end(), [&](const HostRow& host) {
            return foldName(host.alias) == foldName(alias);
        });
        if (found == hosts.end())
            throw CommandError(QStringLiteral("no host is named '%1'").arg(alias));
        // A copy is changed, so the stored Status and Reboot stay as they are.
        HostRow row = *found;
        row.status = QStringLiteral("ON");
        row.reboot = QStringLiteral("1");
        m_rows += row;
    }
}

QList<HostRow> StoreHostSource::readHosts() {
    SettingsStore store(HostsKeyPath);
    QList<HostRow> hosts;
    for (const QString& alias : store.SectionNames()) {
        auto value = [&](const char* ident) {
            return store.ReadString(alias, QString::fromLatin1(ident), QString());
        };
        hosts += HostRow{alias,
                         value("Host"),
                         value("Status"),
                         CredentialTransform(value("User"), 0),
                         CredentialTransform(value("Pass"), 0),
                         value("Https"),
                         value("Reboot")};
    }
    store.release();
    return hosts;
}

} // namespace cfgvault

#include "model/HostRepository.h"

#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreText.h"

namespace cfgvault {

namespace {

constexpr int Encode = 1;
constexpr int Decode = 0;
const QString PinValue = QStringLiteral("Pin");

Host hostOf(const StoreKey& key) {
    auto value = [&](const char* ident) {
        const QString name = QString::fromLatin1(ident);
        for (const StoreValue& stored : key.values) {
            if (foldName(stored.name) == foldName(name))
                return SettingsStore::textOf(stored, name);
        }
        return QString();
    };
    return Host{key.path,
                value("Host"),
                CredentialTransform(value("User"), Decode),
                CredentialTransform(value("Pass"), Decode),
                value("Status"),
                value("Https"),
                value("Reboot"),
                value("Pin"),
                value("Kind"),
                value("Access")};
}

} // namespace

QList<Host> HostRepository::load() {
    SettingsStore store(HostsKeyPath);
    QList<Host> hosts;
    for (const StoreKey& key : store.sectionsWithValues())
        hosts += hostOf(key);
    store.release();
    return hosts;
}

std::optional<Host> HostRepository::find(const QString& alias) {
    for (const Host& host : load()) {
        if (foldName(host.alias) == foldName(alias))
            return host;
    }
    return std::nullopt;
}

void HostRepository::save(const Host& host) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase::Transaction transaction(store.database());
    store.WriteString(host.alias, QStringLiteral("Host"), host.host);
    store.WriteString(host.alias, QStringLiteral("User"), CredentialTransform(host.user, Encode));
    store.WriteString(host.alias, QStringLiteral("Pass"),
                      CredentialTransform(host.password, Encode));
    store.WriteString(host.alias, QStringLiteral("Status"), host.status);
    store.WriteString(host.alias, QStringLiteral("Https"), host.https);
    store.WriteString(host.alias, QStringLiteral("Reboot"), host.reboot);
    store.WriteString(host.alias, PinValue, host.pin);
    // Absent means m0n0wall: hosts that never had another kind keep their six values.
    if (!host.kind.isEmpty())
        store.WriteString(host.alias, QStringLiteral("Kind"), host.kind);
    if (!host.access.isEmpty())
        store.WriteString(host.alias, QStringLiteral("Access"), host.access);
    transaction.commit();
    store.release();
}

void HostRepository::saveEdited(const Host& host) {
    Host kept = host;
    if (const std::optional<Host> stored = find(host.alias))
        kept.pin = stored->host == host.host ? stored->pin : QString();
    save(kept);
}

bool HostRepository::savePin(const QString& alias, const QString& address, const QString& pin) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase::Transaction transaction(store.database());
    // A missing host reads as a null text, which no address of a run equals.
    const QString stored = store.ReadString(alias, QStringLiteral("Host"), QString());
    const bool current = !stored.isNull() && !address.isEmpty() && stored == address;
    if (current)
        store.WriteString(alias, PinValue, pin);
    transaction.commit();
    store.release();
    return current;
}

void HostRepository::rememberAccess(const QString& alias, const QString& access) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase::Transaction transaction(store.database());
    // A host removed or renamed meanwhile is not brought back by a run.
    if (store.SectionNames().contains(alias, Qt::CaseInsensitive)) {
        store.WriteString(alias, QStringLiteral("Access"), access);
        transaction.commit();
    }
    store.release();
}

void HostRepository::erase(const QString& alias) {
    SettingsStore store(HostsKeyPath);
    store.EraseSection(alias);
    store.release();
}

} // namespace cfgvault

/*
 * Translates between Host values and the text values below the hosts key, decoding credentials on
 * the way out and encoding them on the way in. Reading one host or the whole list ends in
 * hostFrom, which gets a lookup function and so holds the one list of value names. save writes a
 * host as a whole; keepLearntKey, rememberKindState and placeCredentials first check, inside their
 * transaction, that the host is still there and then write only the values they are about. A
 * method that opens a SettingsStore calls its release() as the last step before returning.
 */
#include "model/HostRepository.h"

#include "model/Settings.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreText.h"

#include <QDateTime>

#include <algorithm>
#include <functional>

namespace cfgvault {

namespace {

constexpr int Encode = 1;
constexpr int Decode = 0;
const QString PinValue = QStringLiteral("Pin");
const QString PinReplacedValue = QStringLiteral("PinReplaced");
const QString PinReplacedWhyValue = QStringLiteral("PinReplacedWhy");
// The kind's own note of the host, under the name its first use gave it.
const QString KindStateValue = QStringLiteral("Access");
const QString UserValue = QStringLiteral("User");
const QString PassValue = QStringLiteral("Pass");
const QString KeyringItemValue = QStringLiteral("KeyringItem");
const QString KeyringLabelValue = QStringLiteral("KeyringLabel");
const QString PasswordCommandValue = QStringLiteral("PassCommand");

// The key is only looked up, so clearing values of a host that is not stored yet changes nothing.
void deleteValues(SettingsStore& store, const QString& alias, const QStringList& names) {
    StoreDatabase& db = store.database();
    const StoreDatabase::KeyId key = db.findKey(HostsKeyPath + QLatin1Char('\\') + alias);
    if (key == StoreDatabase::NoKey)
        return;
    for (const QString& name : names)
        db.deleteValue(key, name);
}

// Writes a value that only some hosts have: an empty text is written only over
// one that is stored, so hosts that never had it keep their values as they were.
void writeOptional(SettingsStore& store, const QString& alias, const QString& ident,
                   const QString& text) {
    // The null default tells a missing value from one stored as empty text, hence isNull() and not
    // isEmpty().
    if (!text.isEmpty() || !store.readString(alias, ident, QString()).isNull())
        store.writeString(alias, ident, text);
}

// Where the keyring keeps them, the store keeps no form of the credentials.
void writeCredentials(SettingsStore& store, const Host& host) {
    // Each branch removes what the other one writes. A KeyringItem left beside User and Pass would
    // make inKeyring() true, and the stored credentials would no longer be used.
    if (host.inKeyring()) {
        deleteValues(store, host.alias, {UserValue, PassValue});
        store.writeString(host.alias, KeyringItemValue, host.keyringItem);
        store.writeString(host.alias, KeyringLabelValue, host.keyringLabel);
    } else {
        store.writeString(host.alias, UserValue, credentialTransform(host.user, Encode));
        store.writeString(host.alias, PassValue, credentialTransform(host.password, Encode));
        deleteValues(store, host.alias, {KeyringItemValue, KeyringLabelValue});
    }
}

void writeReplacement(SettingsStore& store, const QString& alias, const QString& when,
                      const QString& why) {
    writeOptional(store, alias, PinReplacedValue, when);
    writeOptional(store, alias, PinReplacedWhyValue, why);
}

// A host from its values, however they are read; credentials decoded.
Host hostFrom(const QString& alias, const std::function<QString(const QString&)>& value) {
    // Every field but the alias must be asked for through `value`: readsAsText learns the names by
    // passing a lookup that only records them. A missing value comes back as null text and leaves
    // its field empty.
    return Host{.alias = alias,
                .host = value(QStringLiteral("Host")),
                .user = credentialTransform(value(UserValue), Decode),
                .password = credentialTransform(value(PassValue), Decode),
                .status = value(QStringLiteral("Status")),
                .https = value(QStringLiteral("Https")),
                .reboot = value(QStringLiteral("Reboot")),
                .pin = value(PinValue),
                .kind = value(QStringLiteral("Kind")),
                .kindState = value(KindStateValue),
                .pinReplaced = value(PinReplacedValue),
                .pinReplacedWhy = value(PinReplacedWhyValue),
                .keyringItem = value(KeyringItemValue),
                .keyringLabel = value(KeyringLabelValue),
                .passwordCommand = value(PasswordCommandValue)};
}

Host hostOf(const StoreKey& key) {
    return hostFrom(key.path, [&](const QString& name) {
        // Names are compared folded, so a value stored as "HOST" answers for "Host"; the first
        // match wins.
        for (const StoreValue& stored : key.values) {
            if (foldName(stored.name) == foldName(name))
                return SettingsStore::textOf(stored, name);
        }
        return QString();
    });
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

bool HostRepository::anyStored() {
    StoreDatabase db;
    // Asks the database directly; a hosts key that does not exist counts as no host.
    const StoreDatabase::KeyId hosts = db.findKey(HostsKeyPath);
    return hosts != StoreDatabase::NoKey && db.hasSubkeys(hosts);
}

std::optional<Host> HostRepository::find(const QString& alias) {
    // Builds the whole list to find one host; read() does the same job from a single section.
    for (const Host& host : load()) {
        if (foldName(host.alias) == foldName(alias))
            return host;
    }
    return std::nullopt;
}

bool HostRepository::readsAsText(const QString& valueName) {
    // The names hostFrom reads, asked of hostFrom itself, so that a value it
    // comes to read is never left out here.
    static const QStringList folded = [] {
        // Runs once, at the first call. The lookup answers null to every name, and the Host built
        // from that is thrown away; only the collected names matter.
        QStringList names;
        hostFrom(QString(), [&names](const QString& name) {
            names << foldName(name);
            return QString();
        });
        return names;
    }();
    return folded.contains(foldName(valueName));
}

std::optional<Host> HostRepository::read(const QString& alias) {
    SettingsStore store(HostsKeyPath);
    std::optional<Host> host;
    const QStringList names = store.sectionNames();
    // The section's name as stored is used from here on, so the alias of the returned host has the
    // store's spelling: asking for "FW1" can return "fw1".
    const auto found = std::find_if(names.cbegin(), names.cend(), [&](const QString& name) {
        return foldName(name) == foldName(alias);
    });
    if (found != names.cend()) {
        const QString& section = *found;
        host = hostFrom(section,
                        [&](const QString& ident) { return store.readString(section, ident, {}); });
    }
    store.release();
    return host;
}

void HostRepository::save(const Host& host) {
    save(QList<Host>{host});
}

void HostRepository::save(const QList<Host>& hosts) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase::Transaction transaction(store.database());
    // An exception from write() leaves before commit() is reached, which is what makes the list
    // all or nothing.
    for (const Host& host : hosts)
        write(store, host);
    transaction.commit();
    store.release();
}

// Opens no transaction of its own: the caller holds one around it, since a host is spread over
// several values.
void HostRepository::write(SettingsStore& store, const Host& host) {
    store.writeString(host.alias, QStringLiteral("Host"), host.host);
    writeCredentials(store, host);
    writeOptional(store, host.alias, PasswordCommandValue, host.passwordCommand);
    store.writeString(host.alias, QStringLiteral("Status"), host.status);
    store.writeString(host.alias, QStringLiteral("Https"), host.https);
    store.writeString(host.alias, QStringLiteral("Reboot"), host.reboot);
    // Written even when empty, so that a save can take a stored pin away, as saveEdited does when
    // the address changes.
    store.writeString(host.alias, PinValue, host.pin);
    // Absent means m0n0wall: hosts that never had another kind keep their six values.
    if (!host.kind.isEmpty())
        store.writeString(host.alias, QStringLiteral("Kind"), host.kind);
    if (!host.kindState.isEmpty())
        store.writeString(host.alias, KindStateValue, host.kindState);
    writeReplacement(store, host.alias, host.pinReplaced, host.pinReplacedWhy);
}

void HostRepository::saveEdited(const Host& host) {
    Host kept = host;
    if (const std::optional<Host> stored = find(host.alias)) {
        // The addresses are compared as exact text: "fw" and "fw:443" count as two addresses, so
        // such an edit drops the pin and its trace. While the address stays, the pin in `host` is
        // ignored in favour of the stored one, which a run may have changed since the editor read
        // the host.
        const bool sameAddress = stored->host == host.host;
        kept.pin = sameAddress ? stored->pin : QString();
        kept.pinReplaced = sameAddress ? stored->pinReplaced : QString();
        kept.pinReplacedWhy = sameAddress ? stored->pinReplacedWhy : QString();
    } else {
        // A host not stored yet keeps the pin it came with, but no run has replaced that pin here,
        // so it starts without a trace.
        kept.pinReplaced.clear();
        kept.pinReplacedWhy.clear();
    }
    save(kept);
}

namespace {

// A missing host reads as a null text, which no address of a run equals.
bool hasAddress(SettingsStore& store, const QString& alias, const QString& address) {
    const QString stored = store.readString(alias, QStringLiteral("Host"), QString());
    // An empty address matches nothing, not even a host stored with an empty one.
    return !stored.isNull() && !address.isEmpty() && stored == address;
}

} // namespace

bool HostRepository::savePin(const QString& alias, const QString& address, const QString& pin) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase::Transaction transaction(store.database());
    // Asked inside the transaction that writes, so that the answer still holds when the pin is
    // stored.
    const bool current = hasAddress(store, alias, address);
    if (current) {
        store.writeString(alias, PinValue, pin);
        // The user has seen this key: nothing replaced it behind their back.
        writeReplacement(store, alias, QString(), QString());
    }
    transaction.commit();
    store.release();
    return current;
}

HostRepository::KeyKept HostRepository::keepLearntKey(const QString& alias, const QString& address,
                                                      const QString& heldTo, const QString& pin,
                                                      const QString& why) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase::Transaction transaction(store.database());
    KeyKept kept = KeyKept::Stored;
    // The address comes first for a reason: a missing host also has no pin, which would equal an
    // empty `heldTo`, and the write below would then create the host anew. If both address and pin
    // have changed, HostChanged is reported.
    if (!hasAddress(store, alias, address))
        kept = KeyKept::HostChanged;
    else if (store.readString(alias, PinValue, QString()) != heldTo)
        kept = KeyKept::OtherPin;
    if (kept == KeyKept::Stored) {
        store.writeString(alias, PinValue, pin);
        // Without a reason the key is a first one and replaced nothing, so no trace is written.
        // The "Z" in the format is a plain letter that converts nothing; the time must already be
        // in UTC.
        if (!why.isEmpty())
            writeReplacement(
                store, alias,
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")),
                why);
    }
    transaction.commit();
    store.release();
    return kept;
}

void HostRepository::rememberKindState(const QString& alias, const QString& state) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase::Transaction transaction(store.database());
    // A host removed or renamed meanwhile is not brought back by a run.
    if (store.sectionNames().contains(alias, Qt::CaseInsensitive)) {
        // Written even when `state` is empty, so that an earlier note can be cleared.
        store.writeString(alias, KindStateValue, state);
        transaction.commit();
    }
    store.release();
}

void HostRepository::placeCredentials(const QList<Host>& hosts, const QString& secretsPlace) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase& db = store.database();
    StoreDatabase::Transaction transaction(db);
    // `hosts` was read earlier by the caller; this is the list as it stands now. Without the test
    // below, writing credentials would bring back a host removed in between.
    const QStringList stored = store.sectionNames();
    for (const Host& host : hosts) {
        if (!stored.contains(host.alias, Qt::CaseInsensitive))
            continue;
        writeCredentials(store, host);
    }
    // Written even when `hosts` is empty: HostSecrets::moveHosts relies on that to switch the
    // place when there is nothing to move. Being in the same transaction, the setting cannot
    // disagree with where the credentials went.
    db.writeValue(db.createKey(SysKeyPath),
                  StoreValue::string(SettingNames::Secrets, secretsPlace));
    transaction.commit();
    store.release();
}

// Removes the store's part only. An item in the keyring stays behind, and its reference is lost
// with the key, so HostSecrets::erase looks the host up first.
void HostRepository::erase(const QString& alias) {
    SettingsStore store(HostsKeyPath);
    store.eraseSection(alias);
    store.release();
}

} // namespace cfgvault

/*
 * Moves credentials between the store and the keyring and keeps the store's references in step
 * with the keyring's items. The order is the same throughout: a new item is written and read back
 * before the store refers to it, and an old one is removed only after the store has stopped
 * referring to it. save and the moves at start or after an import go on without a keyring, with a
 * notice where one is due, whereas moveAll goes back when a part fails. The "Secrets" setting can
 * hold KeyringWord, StoreWord or nothing yet, and the last still lets the keyring be tried.
 */
#include "model/HostSecrets.h"

#include "model/HistoryToken.h"
#include "model/HostRepository.h"
#include "model/ProxyPassword.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"
#include "platform/Keyring.h"
#include "platform/SecretWiping.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <optional>

namespace cfgvault {

namespace {

const QString UserField = QStringLiteral("user");
const QString PasswordField = QStringLiteral("password");

// Both credentials in one item, as a person reading it in the keyring's
// manager can tell them apart.
QByteArray secretOf(const Host& host) {
    return QJsonDocument(QJsonObject{{UserField, host.user}, {PasswordField, host.password}})
        .toJson(QJsonDocument::Compact);
}

SecretItem itemOf(const Host& host) {
    return {.key = host.keyringItem, .label = host.keyringLabel};
}

QString labelFor(const Host& host) {
    return QStringLiteral("cfgvault: %1 (%2)").arg(host.alias, host.host);
}

// One filled field is enough: a host with a user name and a password command counts as well.
bool storeKeepsCredentials(const Host& host) {
    return !host.inKeyring() && (!host.user.isEmpty() || !host.password.isEmpty());
}

QString storedPlace() {
    return SettingsRepository::read(SettingNames::Secrets, QString());
}

void wipeCredentials(Host& host) {
    wipeSecret(host.user);
    wipeSecret(host.password);
}

void wipeCredentials(QList<Host>& hosts) {
    for (Host& host : hosts)
        wipeCredentials(host);
}

// Items written for a move that does not happen after all.
void removeItems(const QList<Host>& hosts) {
    for (const Host& host : hosts) {
        // The result is dropped, since the outcome the caller reports does not depend on it; an
        // item that cannot be removed stays in the keyring.
        if (host.inKeyring())
            (void)HostSecrets::keyring().remove(itemOf(host));
    }
}

} // namespace

SecretStore& HostSecrets::keyring() {
    // Built at the first call and shared by all later ones.
    static Keyring desktopKeyring;
    return desktopKeyring;
}

HostSecrets::Place HostSecrets::place() {
    // A setting not stored yet counts as the store here, although save() would still try the
    // keyring.
    return storedPlace() == KeyringWord ? Place::Keyring : Place::Store;
}

QString HostSecrets::placeShown(const QString& stored) {
    return stored == KeyringWord ? KeyringWord : QStringLiteral("store (obfuscated only)");
}

Result<Host> HostSecrets::withCredentials(const Host& host) {
    if (!host.inKeyring())
        return host;
    Result<QByteArray> secret = keyring().read(itemOf(host));
    if (!secret)
        return Failure{QStringLiteral("cannot read the credentials of %1 from the keyring: %2")
                           .arg(host.alias, secret.reason())};
    QByteArray bytes = std::move(secret).value();
    // Parsed before the bytes are wiped; the object holds its own strings. Bytes that are not JSON
    // give an empty object and fail the test below, while empty strings pass it.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    wipeSecret(bytes);
    if (!object.value(UserField).isString() || !object.value(PasswordField).isString())
        return Failure{QStringLiteral("the keyring's item \"%1\" holds no user name and password "
                                      "of cfgvault's")
                           .arg(host.keyringLabel)};
    // The copy keeps its keyring reference beside the plain credentials. Whoever wants to store
    // them in the store must clear the reference first, as moveHosts does.
    Host resolved = host;
    resolved.user = object.value(UserField).toString();
    resolved.password = object.value(PasswordField).toString();
    return resolved;
}

Result<Host> HostSecrets::intoKeyring(const Host& host) {
    Host kept = host;
    // A fresh key each time, so the new item never overwrites the one the store still refers to;
    // if anything fails later, the old item is still there to read.
    kept.keyringItem = QUuid::createUuid().toString(QUuid::WithoutBraces);
    kept.keyringLabel = labelFor(host);
    QByteArray secret = secretOf(host);
    const Result<void> written = keyring().writeAndReadBack(itemOf(kept), secret);
    wipeSecret(secret);
    if (!written)
        return Failure{written.reason()};
    // From here on the host carries only the reference, which is the form writeCredentials stores
    // for a keyring host.
    kept.user.clear();
    kept.password.clear();
    return kept;
}

QString HostSecrets::moveNotice(const QString& alias, const QString& reason) {
    return QStringLiteral("the credentials of %1 stay in the store, obfuscated only: %2")
        .arg(alias, reason);
}

QString HostSecrets::save(const Host& host) {
    const std::optional<Host> before = HostRepository::find(host.alias);
    Host kept = host;
    // The old reference is dropped and the credentials in `host` are taken as the new ones, so a
    // host from the keyring must have been through withCredentials first, or it would be saved
    // without any.
    kept.keyringItem.clear();
    kept.keyringLabel.clear();
    QString notice;
    const QString stored = storedPlace();
    // StoreWord is the user's place and the keyring is not asked. Otherwise it is tried, and if it
    // fails `kept` still holds the plain credentials and goes into the store.
    if (stored != StoreWord && storeKeepsCredentials(kept)) {
        if (Result<Host> moved = intoKeyring(kept)) {
            kept = std::move(moved).value();
        } else if (stored == KeyringWord) {
            // Where no keyring was ever found the store keeps them, as it
            // always did, and the settings say so; a keyring gone is told.
            notice = QStringLiteral("no keyring took the credentials of %1 (%2); the store keeps "
                                    "them, obfuscated only")
                         .arg(host.alias, moved.reason());
        }
    }
    try {
        HostRepository::saveEdited(kept);
    } catch (...) {
        // Takes back the item just written; a host that stayed with the store has no reference and
        // is skipped.
        removeItems({kept});
        throw;
    }
    // The first credentials the keyring takes settle the place. From then on a keyring that fails
    // is worth a notice.
    if (kept.inKeyring() && stored != KeyringWord)
        SettingsRepository::write(SettingNames::Secrets, KeyringWord);
    // The replaced item goes only once nothing refers to it any more.
    if (before && before->inKeyring() && before->keyringItem != kept.keyringItem)
        (void)keyring().remove(itemOf(*before));
    wipeCredentials(kept);
    return notice;
}

void HostSecrets::erase(const QString& alias) {
    // Looked up before the erase, because the reference to the item goes with the host's key.
    const std::optional<Host> before = HostRepository::find(alias);
    HostRepository::erase(alias);
    if (before && before->inKeyring())
        (void)keyring().remove(itemOf(*before));
}

QStringList HostSecrets::moveToKeyringAtStart() {
    // A statement of its own because the operands of "+" have no fixed order; this way the proxy's
    // password is settled before the hosts.
    const QStringList proxyNotices = ProxyPassword::settle();
    return proxyNotices + moveHostsToKeyring();
}

QStringList HostSecrets::moveHostsToKeyring() {
    // Asked before load(), which would create the hosts key in a store that has none.
    if (!HostRepository::anyStored())
        return {};
    const QString stored = storedPlace();
    if (stored == StoreWord)
        return {};
    QList<Host> pending = HostRepository::load();
    pending.removeIf([](const Host& host) { return !storeKeepsCredentials(host); });
    QStringList notices;
    QList<Host> moved;
    // With hosts A, B and C: if A fails, the loop ends at once and B and C are not tried. If A
    // goes in and B fails, B gets a notice and C still has its turn.
    for (const Host& host : pending) {
        Result<Host> kept = intoKeyring(host);
        if (kept) {
            moved << std::move(kept).value();
            continue;
        }
        // Nothing answered at all: no keyring here, or none that opens. Where
        // none was ever found that is how things are, and the settings say so;
        // where one was, every host is told.
        if (moved.isEmpty()) {
            if (stored == KeyringWord) {
                for (const Host& left : pending)
                    notices << moveNotice(left.alias, kept.reason());
            }
            wipeCredentials(pending);
            return notices;
        }
        notices << moveNotice(host.alias, kept.reason());
    }
    wipeCredentials(pending);
    if (moved.isEmpty())
        return notices;
    try {
        // Until this call the store still holds the credentials, so on a failure the new items can
        // simply be removed. The error becomes a notice and is not thrown on.
        HostRepository::placeCredentials(moved, KeyringWord);
    } catch (const std::exception& e) {
        removeItems(moved);
        notices << QStringLiteral("the credentials stay in the store, obfuscated only: %1")
                       .arg(QString::fromUtf8(e.what()));
    }
    return notices;
}

// The proxy's password and the history remote's token go first, and back
// when the hosts' credentials cannot follow: all of them move, or none.
Result<void> HostSecrets::moveAll(Place place) {
    if (const Result<void> proxy = ProxyPassword::moveTo(place); !proxy)
        return Failure{QStringLiteral("%1; every secret stays where it was").arg(proxy.reason())};
    const auto moveProxyBack = [place] {
        (void)ProxyPassword::moveTo(place == Place::Keyring ? Place::Store : Place::Keyring);
    };
    HistoryToken::Move token(place);
    // Once this has succeeded, each way out calls either undo() or finish(), and finish() comes
    // only after the hosts have moved.
    if (const Result<void> prepared = token.prepare(); !prepared) {
        moveProxyBack();
        return Failure{
            QStringLiteral("%1; every secret stays where it was").arg(prepared.reason())};
    }
    // Holds a value only until moveHosts returns; an exception leaves through the throw below, so
    // this empty reason is never reported.
    Result<void> moved = Failure{QString()};
    try {
        moved = moveHosts(place);
    } catch (...) {
        token.undo();
        moveProxyBack();
        throw;
    }
    if (!moved) {
        token.undo();
        moveProxyBack();
        return moved;
    }
    token.finish();
    return {};
}

Result<void> HostSecrets::moveHosts(Place place) {
    const QList<Host> hosts = HostRepository::load();
    QList<Host> moved;
    if (place == Place::Keyring) {
        // The store is not touched in this loop. If the third host fails, removing the first two
        // items restores the earlier state.
        for (const Host& host : hosts) {
            if (!storeKeepsCredentials(host))
                continue;
            Result<Host> kept = intoKeyring(host);
            if (!kept) {
                removeItems(moved);
                return Failure{QStringLiteral("the credentials of %1 cannot go into the keyring "
                                              "(%2); every host's stay where they were")
                                   .arg(host.alias, kept.reason())};
            }
            moved << std::move(kept).value();
        }
        if (moved.isEmpty()) {
            // Nothing to move: the keyring must still answer, or new hosts
            // would not find it.
            Host probe;
            // The probe has no credentials; writing it and reading it back exercises the keyring
            // as a real host would, and the item is removed again.
            probe.alias = QStringLiteral("keyring check");
            probe.host = QStringLiteral("-");
            Result<Host> checked = intoKeyring(probe);
            if (!checked)
                return Failure{QStringLiteral("no keyring answers: %1").arg(checked.reason())};
            removeItems({checked.value()});
        }
    } else {
        // Every item is read before anything is stored, so one that cannot be read leaves all
        // hosts as they were.
        for (const Host& host : hosts) {
            if (!host.inKeyring())
                continue;
            Result<Host> read = withCredentials(host);
            if (!read) {
                wipeCredentials(moved);
                return Failure{QStringLiteral("%1; every host's credentials stay in the keyring")
                                   .arg(read.reason())};
            }
            Host plain = std::move(read).value();
            // With the reference cleared, writeCredentials takes its store branch and deletes the
            // keyring values.
            plain.keyringItem.clear();
            plain.keyringLabel.clear();
            moved << plain;
        }
    }
    try {
        HostRepository::placeCredentials(moved, place == Place::Keyring ? KeyringWord : StoreWord);
    } catch (...) {
        // On the way into the store no item was written, and the old ones must stay, since the
        // store still refers to them.
        if (place == Place::Keyring)
            removeItems(moved);
        wipeCredentials(moved);
        throw;
    }
    wipeCredentials(moved);
    // Comes last, when the store holds the credentials. `hosts` still has the references that were
    // cleared in `moved`.
    if (place == Place::Store) {
        for (const Host& host : hosts) {
            if (host.inKeyring())
                (void)keyring().remove(itemOf(host));
        }
    }
    return {};
}

// `before` is the list of hosts from before the import. An item is removed only if no host refers
// to it now, so one that an imported host still uses stays.
QStringList HostSecrets::settleImport(const QList<Host>& before) {
    const QList<Host> after = HostRepository::load();
    QStringList kept;
    for (const Host& host : after)
        kept << host.keyringItem;
    for (const Host& host : before) {
        if (host.inKeyring() && !kept.contains(host.keyringItem))
            (void)keyring().remove(itemOf(host));
    }
    // An import may bring hosts whose credentials the store now holds, so they get the same move
    // as at start.
    return moveToKeyringAtStart();
}

} // namespace cfgvault

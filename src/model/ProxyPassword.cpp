/*
 * Keeps the proxy's password in a keyring item or as a transformed store value, and takes it out
 * of a URL that still carries it. Work on an existing password starts from one readStored()
 * snapshot, which passwordOf() turns into plain text. save() and settle() hand the password to
 * keep(), which tries the keyring and falls back to the store, while moveTo() reports a refusal
 * and leaves the store alone. A reference to the item is stored only after the item was written
 * and read back.
 */
#include "model/ProxyPassword.h"

#include "model/ProxySetting.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"
#include "platform/SecretStore.h"
#include "platform/SecretWiping.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"

#include <optional>

namespace cfgvault {

namespace {

// One proxy, so one item; a host's item key is a UUID and never this.
const QString ItemKey = QStringLiteral("proxy");

// The key is the same whatever the URL, so a write for a new proxy address reuses the one item;
// only the label follows the URL.
SecretItem itemFor(const QString& shownUrl) {
    return {.key = ItemKey, .label = QStringLiteral("cfgvault: proxy (%1)").arg(shownUrl)};
}

// What the store holds about the proxy, read in one go.
struct StoredProxy {
    QString url;                 // as stored: without a password, or one from before
    std::optional<QString> pass; // transformed
    std::optional<QString> item; // the keyring item's key
};

StoredProxy readStored() {
    SettingsStore store(SysKeyPath);
    StoredProxy stored;
    stored.url = store.readString(QString(), SettingNames::Proxy, QStringLiteral("system"));
    StoreDatabase& db = store.database();
    const StoreDatabase::KeyId sys = db.findKey(SysKeyPath);
    // Without the key both optionals stay empty, and passwordOf() then looks in the URL.
    if (sys != StoreDatabase::NoKey) {
        if (const auto pass = db.readValue(sys, ProxyPassword::StoredValue))
            stored.pass = pass->text;
        if (const auto item = db.readValue(sys, ProxyPassword::KeyringValue))
            stored.item = item->text;
    }
    store.release();
    return stored;
}

// None is for an empty password: the URL is stored and neither password value remains.
enum class Keeper { None, Store, Keyring };

// The URL and where its password is, written in one transaction.
void writeStored(const QString& url, Keeper keeper, const QString& password) {
    SettingsStore store(SysKeyPath);
    StoreDatabase& db = store.database();
    StoreDatabase::Transaction transaction(db);
    const StoreDatabase::KeyId sys = db.createKey(SysKeyPath);
    db.writeValue(sys, StoreValue::string(SettingNames::Proxy, url));
    // Both values go before one is written, so the store never holds a password and a keyring
    // reference together. The transaction keeps the URL in step with them.
    db.deleteValue(sys, ProxyPassword::StoredValue);
    db.deleteValue(sys, ProxyPassword::KeyringValue);
    if (keeper == Keeper::Store)
        db.writeValue(
            sys, StoreValue::string(ProxyPassword::StoredValue, credentialTransform(password, 1)));
    else if (keeper == Keeper::Keyring)
        db.writeValue(sys, StoreValue::string(ProxyPassword::KeyringValue, ItemKey));
    transaction.commit();
    store.release();
}

// Written and read back the same, or not at all.
Result<void> intoKeyring(const QString& shownUrl, const QString& password) {
    QByteArray secret = password.toUtf8();
    const Result<void> kept = HostSecrets::keyring().writeAndReadBack(itemFor(shownUrl), secret);
    // The encoded copy is wiped whether or not the keyring took it.
    wipeSecret(secret);
    return kept;
}

// The keyring item wins over the transformed value, and that over a password in the URL. A failed
// keyring read is returned as a failure, not as an empty password, so callers can stop before they
// overwrite anything.
Result<QString> passwordOf(const StoredProxy& stored) {
    if (stored.item) {
        Result<QByteArray> secret = HostSecrets::keyring().read(itemFor(stored.url));
        if (!secret)
            return Failure{QStringLiteral("cannot read the proxy's password from the keyring: %1")
                               .arg(secret.reason())};
        QByteArray bytes = std::move(secret).value();
        QString password = QString::fromUtf8(bytes);
        wipeSecret(bytes);
        return password;
    }
    if (stored.pass)
        return credentialTransform(*stored.pass, 0);
    return ProxySetting::password(stored.url);
}

// Unless the user chose the store, a keyring that answers takes it.
bool keyringChosen() {
    return SettingsRepository::read(SettingNames::Secrets, QString()) != HostSecrets::StoreWord;
}

// Keeps `password` for `shownUrl` where secrets are kept, falling back to the
// store when the keyring does not take it; the reason when it fell back.
QString keep(const QString& shownUrl, QString password, const StoredProxy& before) {
    QString reason;
    // Store is the starting answer, so a keyring that refuses needs no further step than noting
    // the reason. An empty password never reaches the keyring.
    Keeper keeper = password.isEmpty() ? Keeper::None : Keeper::Store;
    if (keeper == Keeper::Store && keyringChosen()) {
        if (const Result<void> kept = intoKeyring(shownUrl, password))
            keeper = Keeper::Keyring;
        else
            reason = kept.reason();
    }
    writeStored(shownUrl, keeper, password);
    wipeSecret(password);
    // The old item goes only after the store stopped referring to it. When the keyring is still
    // the keeper, the item under that key is the one just written, so removing it would lose the
    // password.
    if (before.item && keeper != Keeper::Keyring)
        (void)HostSecrets::keyring().remove(itemFor(before.url));
    return reason;
}

} // namespace

QString ProxyPassword::save(const QString& text) {
    const StoredProxy before = readStored();
    const QString reason = keep(ProxySetting::shown(text), ProxySetting::password(text), before);
    // A fallback is worth a notice only where the keyring is the place for secrets; elsewhere the
    // store is the normal outcome.
    if (reason.isEmpty() || HostSecrets::place() != HostSecrets::Place::Keyring)
        return {};
    return QStringLiteral("no keyring took the proxy's password (%1); the store keeps it, "
                          "obfuscated only")
        .arg(reason);
}

Result<QString> ProxyPassword::password() {
    return passwordOf(readStored());
}

Result<QString> ProxyPassword::withPassword() {
    const StoredProxy stored = readStored();
    Result<QString> read = passwordOf(stored);
    if (!read)
        return Failure{read.reason()};
    QString password = std::move(read).value();
    // shown() first drops a password still in the stored URL, so the one from passwordOf() is put
    // into a URL without any.
    QString url = ProxySetting::withPassword(ProxySetting::shown(stored.url), password);
    wipeSecret(password);
    return url;
}

QStringList ProxyPassword::settle() {
    const StoredProxy stored = readStored();
    const bool inUrl = !ProxySetting::password(stored.url).isEmpty();
    const bool toKeyring = stored.pass && !stored.item && keyringChosen();
    if (!inUrl && !toKeyring)
        return {};
    Result<QString> read = passwordOf(stored);
    // Returning before keep() leaves the stored values untouched when the password cannot be read.
    if (!read)
        return {read.reason()};
    const QString reason = keep(ProxySetting::shown(stored.url), std::move(read).value(), stored);
    // Where no keyring was ever found the store keeps it, as for the hosts.
    if (reason.isEmpty() || HostSecrets::place() != HostSecrets::Place::Keyring)
        return {};
    return {
        QStringLiteral("the proxy's password stays in the store, obfuscated only: %1").arg(reason)};
}

void ProxyPassword::removeKeyringItem() {
    (void)HostSecrets::keyring().remove(itemFor(QString()));
}

Result<void> ProxyPassword::moveTo(HostSecrets::Place place) {
    const StoredProxy stored = readStored();
    const bool inKeyring = stored.item.has_value();
    // Already there: Keyring asked with an item gives true == true, Store asked without one gives
    // false == false.
    if ((place == HostSecrets::Place::Keyring) == inKeyring)
        return {};
    Result<QString> read = passwordOf(stored);
    if (!read)
        return Failure{read.reason()};
    QString password = std::move(read).value();
    if (password.isEmpty())
        return {};
    const QString shownUrl = ProxySetting::shown(stored.url);
    Result<void> moved;
    if (place == HostSecrets::Place::Keyring) {
        moved = intoKeyring(shownUrl, password);
        // Keeper::Keyring writes just the item's key, so no password is passed.
        if (moved)
            writeStored(shownUrl, Keeper::Keyring, {});
        else
            moved = Failure{QStringLiteral("the proxy's password cannot go into the keyring (%1)")
                                .arg(moved.reason())};
    } else {
        // The store gets the password before the item goes, so an interruption between the two
        // leaves two copies, not none.
        writeStored(shownUrl, Keeper::Store, password);
        (void)HostSecrets::keyring().remove(itemFor(shownUrl));
    }
    wipeSecret(password);
    return moved;
}

} // namespace cfgvault

/*
 * Keeps one token either transformed in the settings or in the keyring, with the item's key and
 * label in the settings; a non-empty item key says that the keyring holds it. A change first
 * writes the new keyring item if there is one, then the settings, and only then removes an old
 * item, so a failure on the way leaves the settings pointing at an item that still exists. Move
 * splits that sequence into prepare() and finish(), with undo() for a move given up in between.
 */
#include "model/HistoryToken.h"

#include "model/Settings.h"
#include "model/SettingsRepository.h"
#include "platform/SecretStore.h"
#include "platform/SecretWiping.h"
#include "platform/UrlCredentials.h"
#include "store/CredentialTransform.h"

#include <QUuid>

namespace cfgvault {

namespace {

QString stored(const QString& name) {
    return SettingsRepository::read(name, QString());
}

SecretItem storedItem() {
    return {.key = stored(SettingNames::HistoryTokenItem),
            .label = stored(SettingNames::HistoryTokenLabel)};
}

// The values that say where the token is: one of the three set at most.
StoredSettings placedIn(const QString& transformed, const SecretItem& item) {
    // All three values are written each time, so those of the place left behind are overwritten
    // with empty text.
    return {{SettingNames::HistoryToken, transformed},
            {SettingNames::HistoryTokenItem, item.key},
            {SettingNames::HistoryTokenLabel, item.label}};
}

QByteArray fromStore() {
    QString transformed = stored(SettingNames::HistoryToken);
    // Direction 0 turns back what direction 1 made in save() and finish(). The strings in between
    // are wiped; the returned bytes are the caller's to wipe.
    QString plain = credentialTransform(transformed, 0);
    QByteArray token = plain.toUtf8();
    wipeSecret(plain);
    wipeSecret(transformed);
    return token;
}

QString currentLabel() {
    return HistoryToken::labelFor(
        SettingsRepository::read(SettingNames::HistoryRemote, QString()).trimmed());
}

} // namespace

QString HistoryToken::labelFor(const QString& remoteUrl) {
    return QStringLiteral("cfgvault: history remote (%1)").arg(urlWithoutCredentials(remoteUrl));
}

bool HistoryToken::inKeyring() {
    return !stored(SettingNames::HistoryTokenItem).isEmpty();
}

Result<QByteArray> HistoryToken::read() {
    if (!inKeyring())
        return fromStore();
    const SecretItem item = storedItem();
    Result<QByteArray> token = HostSecrets::keyring().read(item);
    if (!token)
        return Failure{QStringLiteral("cannot read the history remote's token from the keyring: "
                                      "%1")
                           .arg(token.reason())};
    return token;
}

Result<QString> HistoryToken::intoKeyring(const QByteArray& token, const QString& label) {
    // A fresh key for each write keeps the item in use untouched until the settings name the new
    // one.
    const SecretItem item{.key = QUuid::createUuid().toString(QUuid::WithoutBraces),
                          .label = label};
    if (const Result<void> kept = HostSecrets::keyring().writeAndReadBack(item, token); !kept)
        return Failure{kept.reason()};
    return item.key;
}

Result<void> HistoryToken::save(const QByteArray& token) {
    // Taken before the write below, which overwrites the only reference to the old item.
    const SecretItem before = storedItem();
    SecretItem item;
    QString transformed;
    // An empty token skips both places: three empty values are written and the old keyring item,
    // if any, is removed.
    if (!token.isEmpty()) {
        if (HostSecrets::place() == HostSecrets::Place::Keyring) {
            item.label = currentLabel();
            Result<QString> key = intoKeyring(token, item.label);
            if (!key)
                return Failure{
                    QStringLiteral("the keyring does not take the token: %1").arg(key.reason())};
            item.key = key.value();
        } else {
            QString plain = QString::fromUtf8(token);
            transformed = credentialTransform(plain, 1);
            wipeSecret(plain);
        }
    }
    try {
        SettingsRepository::write(placedIn(transformed, item));
    } catch (...) {
        // No setting names the new item when the write throws, so it is removed before the
        // exception goes on.
        if (!item.key.isEmpty())
            (void)HostSecrets::keyring().remove(item);
        throw;
    }
    wipeSecret(transformed);
    // The new state is already stored here, so a failed removal does not make the save fail.
    if (!before.key.isEmpty() && before.key != item.key)
        (void)HostSecrets::keyring().remove(before);
    return {};
}

// Leaves the settings as they are in both directions. m_moves is set only once the new item is
// written or the token is read, so finish() does nothing after a failure, when the token is
// already in place, or when there is none.
Result<void> HistoryToken::Move::prepare() {
    const bool inKeyringNow = inKeyring();
    if (m_place == HostSecrets::Place::Keyring) {
        if (inKeyringNow)
            return {};
        m_token = fromStore();
        if (m_token.isEmpty())
            return {};
        m_label = currentLabel();
        Result<QString> key = intoKeyring(m_token, m_label);
        // Wiped before the result is looked at, so on success and failure alike; finish() needs
        // only the key and label in this direction.
        wipeSecret(m_token);
        if (!key)
            return Failure{QStringLiteral("the history remote's token cannot go into the keyring "
                                          "(%1)")
                               .arg(key.reason())};
        m_item = key.value();
        m_moves = true;
        return {};
    }
    if (!inKeyringNow)
        return {};
    Result<QByteArray> token = read();
    if (!token)
        return Failure{token.reason()};
    // Held in memory until finish() or undo() wipes it, as the store is not written yet.
    m_token = std::move(token).value();
    m_moves = true;
    return {};
}

void HistoryToken::Move::finish() {
    if (!m_moves)
        return;
    const SecretItem before = storedItem();
    if (m_place == HostSecrets::Place::Keyring) {
        // The empty first value clears the transformed token from the settings in the same write
        // that names the keyring item.
        SettingsRepository::write(placedIn(QString(), {.key = m_item, .label = m_label}));
        return;
    }
    QString plain = QString::fromUtf8(m_token);
    QString transformed = credentialTransform(plain, 1);
    wipeSecret(plain);
    wipeSecret(m_token);
    // Comes before the removal below: if this throws, the settings still name the old item and it
    // is still there.
    SettingsRepository::write(placedIn(transformed, {}));
    wipeSecret(transformed);
    (void)HostSecrets::keyring().remove(before);
}

// Belongs between prepare() and finish(), not after a finished move: m_moves stays true there, and
// the keyring item now in use would be removed. For a move to the store only the token in memory
// is dropped, since the keyring item was merely read.
void HistoryToken::Move::undo() {
    wipeSecret(m_token);
    if (m_moves && m_place == HostSecrets::Place::Keyring)
        (void)HostSecrets::keyring().remove({.key = m_item, .label = m_label});
    m_moves = false;
}

} // namespace cfgvault

#pragma once

#include "model/HostSecrets.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace cfgvault {

// The proxy's password, kept where the hosts' credentials are (HostSecrets):
// the keyring, or the store under the credential transform. The "Proxy"
// setting itself keeps the URL without it, so that nothing that shows, logs or
// copies the setting carries the password by chance.
//
// Stored values: "ProxyPass", the transformed password while the store keeps
// it, or "ProxyKeyringItem", the keyring item's key while the keyring does.
// A settings file carries the password as "ProxyPass", as it carries a host's
// as "Pass"; files and stores from before kept it in the URL, and settle()
// takes it out from there.
class ProxyPassword {
public:
    static inline const QString StoredValue = QStringLiteral("ProxyPass");
    static inline const QString KeyringValue = QStringLiteral("ProxyKeyringItem");

    // Stores the setting as typed, a URL perhaps with a password in it: the URL
    // without it as "Proxy", the password where secrets are kept, replacing
    // the one kept before. A notice when a keyring it was kept in did not take
    // it and the store keeps it instead, else empty.
    static QString save(const QString& text);
    // The stored setting with its password put back: what requests use, and
    // what the Settings page compares an edit with.
    static Result<QString> withPassword();
    // The password alone; empty when none is kept.
    static Result<QString> password();

    // A password still in the "Proxy" URL, or in the store where the keyring
    // keeps secrets, goes where secrets are kept. At a start, and after an
    // import. The lines that tell what could not.
    static QStringList settle();

    // Removes the keyring's item, once the store no longer refers to it.
    static void removeKeyringItem();

    // Moves the password to `place` (from HostSecrets::moveAll, which moves
    // it first and back again when a host's credentials cannot follow). The
    // store changes only once the keyring has taken or given it.
    static Result<void> moveTo(HostSecrets::Place place);
};

} // namespace cfgvault

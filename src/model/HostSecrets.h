#pragma once

#include "model/Host.h"
#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cfgvault {

class SecretStore;

// Where the hosts' user names and passwords are kept: the desktop's keyring,
// where one answers, or the store under its transform, which only obfuscates
// them. The store's "Secrets" value says which: "keyring" once they went
// there, "store" when the user moved them back (they then stay there), and
// missing while no keyring was found yet.
//
// One keyring item per host holds both, labelled with the alias and the
// address so that a person recognises it; the store keeps only its reference.
// An item goes in only after it was written and read back the same; what
// cannot go in stays as it was, and the reason is told.
class HostSecrets {
public:
    enum class Place { Keyring, Store };

    static inline const QString KeyringWord = QStringLiteral("keyring");
    static inline const QString StoreWord = QStringLiteral("store");

    // The keyring the program uses: the desktop's.
    static SecretStore& keyring();

    // Where secrets are kept now.
    static Place place();
    // The setting as listed: "keyring" or "store (obfuscated only)".
    static QString placeShown(const QString& stored);

    // The host with its user name and password, read from the keyring when it
    // keeps them: what an attempt and an editor need, for as long as they need it.
    static Result<Host> withCredentials(const Host& host);

    // Saves a host as an editor changed it (HostRepository::saveEdited), its
    // credentials, given in plain text, where secrets are kept; the item of a
    // host saved over goes. The notice to show when they had to go to the
    // store because the keyring they were kept in did not answer, else empty.
    static QString save(const Host& host);
    // Removes the host and its keyring item.
    static void erase(const QString& alias);

    // At a start: moves the credentials the store still keeps into the
    // keyring, host by host, unless the user chose the store. The lines that
    // tell what stayed behind and why; none when a keyring never answered
    // (the store then keeps them, as it always did) or all went.
    static QStringList moveToKeyringAtStart();

    // Moves every host's credentials to `place`, all or nothing: an item that
    // cannot be written or read leaves every host where it was.
    static Result<void> moveAll(Place place);

    // After an import replaced the hosts `before`: the credentials it brought
    // go where secrets are kept, and the items of the hosts it replaced go.
    // The lines that tell what could not.
    static QStringList settleImport(const QList<Host>& before);

private:
    static Result<void> moveHosts(Place place);
    static Result<Host> intoKeyring(const Host& host);
    static QString moveNotice(const QString& alias, const QString& reason);
};

} // namespace cfgvault

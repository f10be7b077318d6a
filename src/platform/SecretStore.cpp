/*
 * Writes a secret, reads it back and compares, removing the item when the check fails.
 */
#include "platform/SecretStore.h"

#include "platform/SecretWiping.h"

namespace cfgvault {

Result<void> SecretStore::writeAndReadBack(const SecretItem& item, const QByteArray& secret) {
    if (const Result<void> written = write(item, secret); !written)
        return written;
    Result<QByteArray> back = read(item);
    if (!back) {
        (void)remove(item);
        // The read's reason is reported; the outcome of the clean-up is dropped.
        return Failure{back.reason()};
    }
    // Moved, not copied: wipeSecret overwrites only a buffer that nothing else shares.
    QByteArray given = std::move(back).value();
    const bool same = given == secret;
    wipeSecret(given);
    if (!same) {
        (void)remove(item);
        return Failure{QStringLiteral("the keyring gave back another text than it was given")};
    }
    return {};
}

} // namespace cfgvault

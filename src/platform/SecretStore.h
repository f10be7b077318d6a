#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace cfgvault {

// One secret's place in a secret store: `key` finds it, `label` is what a
// person sees in a keyring's manager (Seahorse, KeePassXC, KWallet).
struct SecretItem {
    QString key;
    QString label;
};

// Where secrets are kept outside the program's own files, reached by key.
// Each call ends, one way or the other, within the store's time limit.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret, or why it cannot be had (none stored under the key included).
    virtual Result<QByteArray> read(const SecretItem& item) = 0;
    // Stores `secret` under the item's key, replacing what was there.
    virtual Result<void> write(const SecretItem& item, const QByteArray& secret) = 0;
    // Removes the item; one that is not there is no failure.
    virtual Result<void> remove(const SecretItem& item) = 0;
};

} // namespace cfgvault

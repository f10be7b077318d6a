#pragma once

#include "platform/SecretStore.h"

#include <chrono>

namespace cfgvault {

// The desktop's keyring (the Secret Service of GNOME Keyring or KeePassXC, or
// KWallet) through QtKeychain. Its jobs answer asynchronously over the session
// bus; every one runs on a thread of the keyring's own, whichever thread asks,
// since the bus connection below QtKeychain answers only the thread that first
// used it. A job that has not answered within the time limit counts as failed:
// a keyring that waits for an unlock nobody gives must not hang a run or a
// command. The secret travels as text, as the keyring's manager shows it. An
// item is filed under its label as QtKeychain's service, which the Secret
// Service shows as the item's name, and its key.
class Keyring : public SecretStore {
public:
    static constexpr std::chrono::seconds DefaultTimeLimit{20};

    explicit Keyring(std::chrono::milliseconds timeLimit = DefaultTimeLimit);

    Result<QByteArray> read(const SecretItem& item) override;
    Result<void> write(const SecretItem& item, const QByteArray& secret) override;
    Result<void> remove(const SecretItem& item) override;

private:
    std::chrono::milliseconds m_timeLimit;
};

} // namespace cfgvault

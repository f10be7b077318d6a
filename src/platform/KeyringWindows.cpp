/*
 * Stores, fetches and deletes secrets as generic Windows credentials, each call finished when it
 * returns. All three operations name the credential through targetOf, so read and remove find what
 * write filed. A refused system call becomes a Failure in the system's own words, taken from the
 * thread's last error before another call can change it. The system's buffer in read and the
 * working copy in write are overwritten before they are released.
 */
#include "platform/Keyring.h"

#include "platform/SecretWiping.h"

#include <windows.h>

#include <wincred.h>

namespace cfgvault {

// The Windows Credential Manager: one generic credential per item, named by
// the item's key (the reference the store keeps), with its label as the
// comment the Credential Manager shows. Windows answers at once and keeps the
// credentials encrypted for the user, so the time limit has nothing to guard.
namespace {

// The key "mail" gives "cfgvault/mail"; under another prefix, credentials already stored would no
// longer be found.
std::wstring targetOf(const SecretItem& item) {
    return (QStringLiteral("cfgvault/") + item.key).toStdWString();
}

Failure systemFailure(const char* what) {
    // Taken first, since the calls below may set the last error themselves.
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // trimmed() drops the line break that ends system messages; without a message for code 12345,
    // the reason reads "error 12345".
    const QString reason =
        text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return Failure{QStringLiteral("the Credential Manager refused to %1: %2")
                       .arg(QLatin1String(what), reason)};
}

} // namespace

Keyring::Keyring(std::chrono::milliseconds timeLimit) : m_timeLimit(timeLimit) {}

Result<QByteArray> Keyring::read(const SecretItem& item) {
    const std::wstring target = targetOf(item);
    PCREDENTIALW found = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
        if (GetLastError() == ERROR_NOT_FOUND)
            return Failure{QStringLiteral("the keyring has no item \"%1\"").arg(item.label)};
        return systemFailure("read");
    }
    QByteArray secret(reinterpret_cast<const char*>(found->CredentialBlob),
                      qsizetype(found->CredentialBlobSize));
    // CredFree only releases the block, so the secret is overwritten while the pointer is still
    // valid.
    SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
    CredFree(found);
    return secret;
}

Result<void> Keyring::write(const SecretItem& item, const QByteArray& secret) {
    std::wstring target = targetOf(item);
    std::wstring comment = item.label.toStdWString();
    std::wstring user = QStringLiteral("cfgvault").toStdWString();
    // Shares its bytes with secret until the non-const data() below detaches it; wipeSecret then
    // overwrites this copy and leaves the caller's intact.
    QByteArray blob = secret;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = DWORD(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    // The credential outlasts the logon session, for this user on this computer.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0);
    // Built before the wipe, while the last error is still CredWriteW's.
    const Failure failure = written ? Failure{} : systemFailure("write");
    wipeSecret(blob);
    if (!written)
        return failure;
    return {};
}

Result<void> Keyring::remove(const SecretItem& item) {
    const std::wstring target = targetOf(item);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND)
        return systemFailure("remove");
    return {};
}

} // namespace cfgvault

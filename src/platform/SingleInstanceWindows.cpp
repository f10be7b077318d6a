#include "platform/SingleInstance.h"

#include "platform/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>

#include <windows.h>

namespace cfgvault {

// A named mutex in the session's namespace: Windows removes it with the last
// handle, so a killed window leaves nothing behind. Its name carries the
// folder's, so that separate homes never meet.
bool SingleInstance::acquire(const QString& folder) {
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(folder).toLower().toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(32);
    const std::wstring name = QStringLiteral("Local\\%1-%2")
                                  .arg(QLatin1String(LockName), QLatin1String(digest))
                                  .toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    // The handle stays open, and the name taken, for the rest of the process.
    return true;
}

QString SingleInstance::defaultFolder() {
    return AppPaths::runtimeDir();
}

} // namespace cfgvault

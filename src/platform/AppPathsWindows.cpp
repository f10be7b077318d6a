#include "platform/AppPaths.h"

#include "platform/windows/OwnerOnlyAccess.h"

#include <QDir>
#include <QFileInfo>

namespace cfgvault::AppPaths {

namespace {

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// %APPDATA%: the roaming profile's folder, which follows the user from machine
// to machine in a domain, as the hosts and their settings should.
QString roamingAppData() {
    const QString appData = env("APPDATA");
    if (QDir::isAbsolutePath(appData))
        return QDir::fromNativeSeparators(appData);
    return QDir::homePath() + QStringLiteral("/AppData/Roaming");
}

} // namespace

QString configDir() {
    const QString home = env("CFGVAULT_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(home));
    return roamingAppData() + QStringLiteral("/cfgvault");
}

QString storeFile() {
    return configDir() + QStringLiteral("/store.db");
}

QString defaultStoreFolder() {
    return configDir() + QStringLiteral("/data");
}

// A session's named objects (the single-instance mutex) need no folder; the
// files that would be there live beside the store.
QString runtimeDir() {
    return configDir();
}

// Windows starts programs with the session from the registry (Autostart), not
// from a folder of entries; the folder is kept for the interface's sake.
QString autostartDir() {
    return configDir() + QStringLiteral("/autostart");
}

bool ensurePrivateDir(const QString& dir) {
    QFileInfo info(dir);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(dir))
        return false;
    OwnerOnlyAccess::restrict(dir);
    return true;
}

} // namespace cfgvault::AppPaths

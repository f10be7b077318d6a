#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace cfgvault::AppPaths {

namespace {

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// An XDG base folder, else its fallback below the home folder. The base
// directory rules ignore a relative value, which Qt takes as it stands.
QString xdgBase(QStandardPaths::StandardLocation location, const QString& belowHome) {
    const QString xdg = QStandardPaths::writableLocation(location);
    if (QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + belowHome;
}

QString xdgConfigHome() {
    return xdgBase(QStandardPaths::GenericConfigLocation, QStringLiteral("/.config"));
}

QString xdgDataHome() {
    return xdgBase(QStandardPaths::GenericDataLocation, QStringLiteral("/.local/share"));
}

} // namespace

QString configDir() {
    const QString home = env("CFGVAULT_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    return xdgConfigHome() + QStringLiteral("/cfgvault");
}

QString storeFile() {
    return configDir() + QStringLiteral("/store.db");
}

QString defaultStoreFolder() {
    const QString home = env("CFGVAULT_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home) + QStringLiteral("/data");
    return xdgDataHome() + QStringLiteral("/cfgvault");
}

// Not QStandardPaths::RuntimeLocation: without $XDG_RUNTIME_DIR it makes a
// folder in /tmp, and it refuses a runtime folder of other permissions, where
// cfgvault falls back to the configuration folder. A folder of its own keeps the
// program's files apart from every other program's in the session's folder.
QString runtimeDir() {
    if (!env("CFGVAULT_HOME").isEmpty())
        return configDir();
    const QString runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime) + QStringLiteral("/cfgvault");
    return configDir();
}

QString autostartDir() {
    const QString home = env("CFGVAULT_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home) + QStringLiteral("/autostart");
    return xdgConfigHome() + QStringLiteral("/autostart");
}

bool ensurePrivateDir(const QString& dir) {
    QFileInfo info(dir);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(QFileInfo(dir).absolutePath()))
        return false;
    return QDir().mkdir(dir,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
           QFileInfo(dir).isDir();
}

} // namespace cfgvault::AppPaths

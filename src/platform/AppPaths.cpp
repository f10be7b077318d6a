#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace cfgvault::AppPaths {

namespace {

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// $XDG_CONFIG_HOME, else ~/.config. The base directory rules ignore a relative
// $XDG_CONFIG_HOME, which Qt takes as it stands.
QString xdgConfigHome() {
    const QString xdg = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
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

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace cfgvault::AppPaths {

namespace {

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

QString xdgConfigHome() {
    const QString xdg = env("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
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

QString runtimeDir() {
    if (!env("CFGVAULT_HOME").isEmpty())
        return configDir();
    const QString runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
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
    const QByteArray path = QFile::encodeName(dir);
    return ::mkdir(path.constData(), 0700) == 0 || QFileInfo(dir).isDir();
}

} // namespace cfgvault::AppPaths

#include "platform/DisplayServer.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <cstring>

namespace cfgvault::DisplayServer {

namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] != '\0';
}

// The platforms Qt is asked for: "-platform NAME" wins over QT_QPA_PLATFORM, as
// in Qt. Each may be a list ("wayland;xcb") with options after a colon.
QList<QByteArray> chosenPlatforms(char** argv) {
    QByteArray choice = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; argv[i] && argv[i + 1]; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            choice = argv[i + 1];
    }
    QList<QByteArray> platforms;
    for (const QByteArray& entry : choice.split(';')) {
        const qsizetype options = entry.indexOf(':');
        const QByteArray name = (options < 0 ? entry : entry.left(options)).trimmed();
        if (!name.isEmpty())
            platforms << name;
    }
    return platforms;
}

bool needsDisplayServer(const QByteArray& platform) {
    return platform == "xcb" || platform.startsWith("wayland");
}

} // namespace

bool windowCanShow(char** argv) {
    if (named("DISPLAY") || named("WAYLAND_DISPLAY"))
        return true;
    // Left to Qt, the platform is X or Wayland on this system.
    for (const QByteArray& platform : chosenPlatforms(argv)) {
        if (!needsDisplayServer(platform))
            return true;
    }
    return false;
}

} // namespace cfgvault::DisplayServer

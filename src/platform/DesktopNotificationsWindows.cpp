#include "platform/DesktopNotifications.h"

namespace cfgvault {

// Windows has no org.freedesktop.Notifications; the window's notices go to
// its tray icon's balloon, which Windows shows as a notification, and a
// command's or the service's notices are left out there.
DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {}

bool DesktopNotifications::available() {
    return false;
}

Result<uint> DesktopNotifications::notify(const Notice&) {
    return Failure{QStringLiteral("desktop notices are not available on Windows")};
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    emit actionInvoked(id, actionKey);
}

void DesktopNotifications::onNotificationClosed(uint id, uint) {
    emit notificationClosed(id);
}

} // namespace cfgvault

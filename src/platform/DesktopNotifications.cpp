#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace cfgvault {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The program's name, icon and desktop entry, as installed: the desktop
// groups the notices under the program and opens it from them.
const QString AppName = QStringLiteral("cfgvault");
const QString IconName = QStringLiteral("cfgvault");
const QString DesktopEntry = QStringLiteral("io.github.cfgvault.cfgvault");
// A desktop that does not answer in this time shows nothing: a run never
// waits longer on its notice.
constexpr int CallTimeoutMs = 5000;
// The urgency levels of the notification protocol.
constexpr uchar NormalUrgency = 1;
constexpr uchar CriticalUrgency = 2;

// A service that reads a subset of HTML in the body ("body-markup") would take
// an Alias or a reason for markup; to one that does not, an escape shows.
QString plainBody(QDBusConnection& bus, const QString& body) {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    const QDBusReply<QStringList> capabilities = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup")))
        return body.toHtmlEscaped();
    return body;
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

bool DesktopNotifications::available() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(Service).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(Service);
}

Result<uint> DesktopNotifications::notify(const Notice& notice) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Failure{QStringLiteral("no session bus: ") + bus.lastError().message()};
    QStringList actions;
    for (const Action& action : notice.actions)
        actions << action.key << action.label;
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), DesktopEntry},
        {QStringLiteral("urgency"),
         QVariant::fromValue(notice.urgent ? CriticalUrgency : NormalUrgency)},
    };
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << AppName << uint(0) << IconName << notice.title << plainBody(bus, notice.body) << actions
         << hints << int(-1);
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (!reply.isValid())
        return Failure{reply.error().message()};
    return reply.value();
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    emit actionInvoked(id, actionKey);
}

void DesktopNotifications::onNotificationClosed(uint id, uint) {
    emit notificationClosed(id);
}

} // namespace cfgvault

#pragma once

#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QString>

namespace cfgvault {

// The desktop's notification service (org.freedesktop.Notifications on the
// session bus): the notices a person sees whether or not the desktop has a
// notification area, as on GNOME. The service tells every client of every
// action and close, so a caller matches them to the ids its notify gave.
// The signals come only while an event loop runs.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    // The key of the action a click on the notice itself invokes.
    static inline const QString DefaultAction = QStringLiteral("default");

    struct Action {
        QString key;
        QString label; // shown on its button
    };

    struct Notice {
        QString title;
        QString body; // plain text: the service may read markup in it, which is escaped
        // The "default" action among them makes the notice itself clickable.
        // A sender that ends at once offers none: nobody would be there to
        // act, and the desktop then opens the program by its desktop entry.
        QList<Action> actions;
        bool urgent = false; // stays until dismissed where the desktop keeps urgent ones
    };

    explicit DesktopNotifications(QObject* parent = nullptr);

    // Whether a notification service is there now, running or to be started
    // by the bus on the first notice.
    static bool available();
    // Shows the notice; its id, by which the signals name it.
    Result<uint> notify(const Notice& notice);

signals:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);
};

} // namespace cfgvault

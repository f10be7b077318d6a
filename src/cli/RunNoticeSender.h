#pragma once

#include "platform/DesktopNotifications.h"
#include "platform/Result.h"
#include "runs/RunNotice.h"

#include <QHash>
#include <QObject>

namespace cfgvault {

// A run's notice from a program without a window of its own, through the
// desktop's notification service: a command that ends at once, or a process
// that stays (the service). One that stays offers the notice's action and,
// when it is invoked, starts the window on the notice's page
// (`cfgvault-window --show log` or `--show history:ALIAS`), which a window
// already running takes over. Its event loop must run for that.
class RunNoticeSender : public QObject {
    Q_OBJECT
public:
    enum class Actions { None, Served };

    explicit RunNoticeSender(Actions actions, QObject* parent = nullptr);

    // Shows the notice when a notification service is on the session bus;
    // without one there is nobody to tell and nothing happens. A failure says
    // why the service refused it.
    Result<void> send(const RunNotice& notice);

    // The notice as the notification service is given it: the "default"
    // action and one labelled "Open log" or "Show history", both opening the
    // notice's page, when `withActions`.
    static DesktopNotifications::Notice desktopNotice(const RunNotice& notice, bool withActions);

private:
    void onActionInvoked(uint id, const QString& actionKey);

    Actions m_actions;
    DesktopNotifications* m_notifications;
    QHash<uint, QString> m_pages; // the page each served notice opens, by its id
};

} // namespace cfgvault

/*
 * Puts a run's notice on the desktop and, when actions are served, opens the window on the
 * notice's page once one is invoked. The page of a sent notice is kept under the id the service
 * returned. The action signal looks the page up by that id and starts the window program with it;
 * the closing of a notice drops it.
 */
#include "cli/RunNoticeSender.h"

#include "platform/ProgramHandOver.h"

#include <QProcess>
#include <QStringList>

namespace cfgvault {

namespace {

// The key of the labelled action; the notice itself is "default".
const QString PageAction = QStringLiteral("open");

} // namespace

RunNoticeSender::RunNoticeSender(Actions actions, QObject* parent)
    : QObject(parent), m_actions(actions), m_notifications(new DesktopNotifications(this)) {
    connect(m_notifications, &DesktopNotifications::actionInvoked, this,
            &RunNoticeSender::onActionInvoked);
    // Without this, a notice dismissed without a click would keep its entry for as long as the
    // process stays.
    connect(m_notifications, &DesktopNotifications::notificationClosed, this,
            [this](uint id) { m_pages.remove(id); });
}

DesktopNotifications::Notice RunNoticeSender::desktopNotice(const RunNotice& notice,
                                                            bool withActions) {
    DesktopNotifications::Notice shown{.title = notice.title,
                                       .body = notice.body,
                                       .urgent = notice.cause == RunNotice::Cause::Failure};
    if (withActions) {
        shown.actions = {
            {.key = DesktopNotifications::DefaultAction, .label = notice.actionLabel()},
            {.key = PageAction, .label = notice.actionLabel()}};
    }
    return shown;
}

Result<void> RunNoticeSender::send(const RunNotice& notice) {
    if (!DesktopNotifications::available())
        return {};
    const bool served = m_actions == Actions::Served;
    const Result<uint> id = m_notifications->notify(desktopNotice(notice, served));
    if (!id)
        return Failure{id.reason()};
    // The id is known only after notify succeeded, so a refused notice leaves no entry behind.
    if (served)
        m_pages.insert(id.value(), notice.shownPage());
    return {};
}

void RunNoticeSender::onActionInvoked(uint id, const QString& actionKey) {
    if (!m_pages.contains(id))
        return; // another program's notice
    // Another key leaves the page stored; an accepted one takes it out below, so a repeated signal
    // for the same id starts nothing.
    if (actionKey != DesktopNotifications::DefaultAction && actionKey != PageAction)
        return;
    // A window already running takes the page over from this start and shows it.
    QProcess::startDetached(
        QString::fromLocal8Bit(ProgramHandOver::siblingProgram("cfgvault-window")),
        {QStringLiteral("--show"), m_pages.take(id)});
}

} // namespace cfgvault

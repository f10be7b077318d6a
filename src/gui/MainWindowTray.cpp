// The main window in the notification area, and the scheduler's tick.
#include "gui/MainWindow.h"

#include "cli/RunNoticeSender.h"
#include "gui/DesktopIntegration.h"
#include "gui/ErrorGuard.h"
#include "gui/HistoryWindow.h"
#include "gui/ScheduledLockWait.h"
#include "gui/SettingsPage.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "platform/DesktopNotifications.h"
#include "runs/RunController.h"
#include "runs/RunLogWriter.h"
#include "runs/RunNotice.h"
#include "schedule/ScheduledRunClaim.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QTabBar>
#include <QTimer>

namespace cfgvault {

// ---------------------------------------------------------------------------
// Scheduler

void MainWindow::armTimer() {
    if (m_closeAccepted)
        return; // the tick ends with the exit
    if (!m_scheduleTimer) {
        m_scheduleTimer = new QTimer(this);
        m_scheduleTimer->setObjectName(QStringLiteral("scheduleTimer"));
        m_scheduleTimer->setSingleShot(true);
        m_scheduleTimer->setTimerType(Qt::PreciseTimer);
        connect(m_scheduleTimer, &QTimer::timeout, this, [this] {
            // Armed before the tick runs: a run that it starts must not hold up
            // the ticks that come after it.
            armTimer();
            guarded(this, [this] { onScheduleTick(); });
        });
    }
    // Each tick lands near the start of a wall-clock second instead of drifting;
    // outside a scheduled minute the program wakes only a few times a minute.
    const QDateTime now = clock();
    const bool scheduledMinute = namesMinute(scheduleValues(RunKind::Backup), now) ||
                                 namesMinute(scheduleValues(RunKind::Reboot), now);
    m_scheduleTimer->start(msecsToNextTick(now, scheduledMinute));
}

// The schedule as the settings page holds it now, which may differ from the store.
ScheduleValues MainWindow::scheduleValues(RunKind kind) const {
    return scheduleValuesOf(m_settingsPage->schedule(kind));
}

void MainWindow::onScheduleTick() {
    if (m_closeAccepted)
        return;
    // The controls as they are, never the store: the tick costs next to nothing.
    // The reboot schedule is decided as if the backup this tick started were
    // over, and a reboot due then follows that backup as soon as it ends.
    const QDateTime now = clock();
    bool backupStarted = false;
    m_scheduler.tick(
        now, scheduleValues(RunKind::Backup), scheduleValues(RunKind::Reboot),
        [&] { return backupStarted || !runInProgress(); },
        [&] {
            runScheduled(RunKind::Backup, minuteOf(now));
            backupStarted = runInProgress();
        },
        [&] {
            if (backupStarted)
                m_rebootAfterBackup = minuteOf(now);
            else
                runScheduled(RunKind::Reboot, minuteOf(now));
        });
}

// A scheduled run that finds another program's run (a command from cron or a
// systemd timer) holding the run lock shows no box: it waits for the lock, with
// the window and the tick going on, and counts as a run in progress meanwhile.
// It starts within its scheduled minute or not at all. It never waits on the
// window's own runs: while one is in progress or prepared, no tick starts one.
void MainWindow::runScheduled(RunKind kind, const ScheduledMinute& minute) {
    if (runInProgress() || m_closeAccepted)
        return;
    auto wait = std::make_unique<ScheduledLockWait>(kind, minute);
    if (wait->lock->tryAcquire()) {
        startClaimedRun(std::move(wait));
        return;
    }
    wait->deadline.setRemainingTime(scheduledRunLockWait);
    wait->poll.setInterval(100);
    connect(&wait->poll, &QTimer::timeout, this,
            [this] { guarded(this, [this] { waitForRunLock(); }); });
    wait->poll.start();
    m_lockWait = std::move(wait);
    refreshRunStartControls();
}

void MainWindow::waitForRunLock() {
    if (!m_lockWait)
        return;
    const bool acquired = m_lockWait->lock->tryAcquire();
    // The program holding the lock (the service) may be running this very minute.
    const bool runElsewhere =
        !acquired && ScheduledRunClaim::claimed(runName(m_lockWait->kind), m_lockWait->minute);
    const bool minuteOver = minuteOf(clock()) != m_lockWait->minute;
    if (!acquired && !runElsewhere && !minuteOver && !m_lockWait->deadline.hasExpired())
        return;
    // Taken out first: whatever follows, the wait is over.
    std::unique_ptr<ScheduledLockWait> wait = std::move(m_lockWait);
    wait->poll.stop();
    refreshRunStartControls();
    if (acquired) {
        startClaimedRun(std::move(wait));
        return;
    }
    if (runElsewhere) {
        runRebootAfterUnclaimedBackup(wait->kind, wait->minute);
        return;
    }
    scheduledRunNotStarted(wait->kind);
    // A reboot due after a backup that never started does not start either.
    if (wait->kind == RunKind::Backup && std::exchange(m_rebootAfterBackup, std::nullopt))
        scheduledRunNotStarted(RunKind::Reboot);
}

// The run of a scheduled minute, holding the run lock: it starts only when its
// minute is not claimed yet, by this window or by a service for the same store.
void MainWindow::startClaimedRun(std::unique_ptr<ScheduledLockWait> wait) {
    if (ScheduledRunClaim::claim(runName(wait->kind), wait->minute)) {
        startRunHoldingLock(wait->kind, RunTarget::AllHosts, std::move(wait->lock), true);
        return;
    }
    wait->lock->release();
    runRebootAfterUnclaimedBackup(wait->kind, wait->minute);
}

// A scheduled backup that another program ran: the reboot due after it in the
// same tick is decided on its own, and claimed on its own too.
void MainWindow::runRebootAfterUnclaimedBackup(RunKind kind, const ScheduledMinute& minute) {
    if (kind == RunKind::Backup && std::exchange(m_rebootAfterBackup, std::nullopt))
        runScheduled(RunKind::Reboot, minute);
}

// Once the exit is agreed to: no tick, no run waiting for the lock, no reboot
// due after the run that the exit breaks off.
void MainWindow::dropPendingRuns() {
    if (m_scheduleTimer)
        m_scheduleTimer->stop();
    m_lockWait.reset();
    m_rebootAfterBackup.reset();
    refreshRunStartControls();
}

// Every change of a schedule's controls, by the user or by a load, with the
// moment it happened: a schedule put into the current minute waits for its
// next occurrence instead of firing at the next tick.
void MainWindow::noteScheduleChange() {
    m_scheduler.valuesChanged(scheduleValues(RunKind::Backup), scheduleValues(RunKind::Reboot),
                              clock());
}

// One failed silent run: one log line (while logging is on) and the tray notice.
void MainWindow::scheduledRunNotStarted(RunKind kind) {
    RunLogWriter::logScheduledRunNotStarted(storePath, m_settingsPage->logging(),
                                            m_settingsPage->timeFormats(), kind);
    if (m_settingsPage->logging() && QFileInfo(storePath).isDir())
        m_logTable->reload(logFilePath(storePath));
    showNotice(RunNotice::scheduledRunNotStarted(kind));
}

// ---------------------------------------------------------------------------
// Tray icon

void MainWindow::addTrayIcon() {
    if (!m_desktop) {
        m_desktop = new DesktopIntegration(this, m_trayMenu);
        connect(m_desktop, &DesktopIntegration::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    guarded(this, [&] { onTrayIconActivated(reason); });
                });
        connect(m_desktop, &DesktopIntegration::noticeClicked, this, [this] {
            guarded(this, [this] {
                restoreWindow();
                m_pageTabs->setCurrentIndex(2);
                showPage(2);
            });
        });
    }
    // Showing it again brings the icon back after the notification area restarted.
    m_desktop->showIcon();
}

void MainWindow::removeTrayIcon() {
    if (m_desktop)
        m_desktop->hideIcon();
}

void MainWindow::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    // A left press toggles the window; the right press opens the menu by itself,
    // and the second press of a double click is ignored.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    activateWindow();
    if (windowShown)
        hideWindow();
    else
        restoreWindow();
}

// Through the desktop's notification service when one is on the session bus,
// which reaches a person also on a desktop without a notification area; the
// tray's balloon where there is none.
void MainWindow::showNotice(const RunNotice& notice) {
    if (DesktopNotifications::available()) {
        if (!m_notifications) {
            m_notifications = new DesktopNotifications(this);
            connect(m_notifications, &DesktopNotifications::actionInvoked, this,
                    [this](uint id, const QString& actionKey) {
                        guarded(this, [&] { onNoticeAction(id, actionKey); });
                    });
            connect(m_notifications, &DesktopNotifications::notificationClosed, this,
                    [this](uint id) { m_noticePages.remove(id); });
        }
        const Result<uint> id =
            m_notifications->notify(RunNoticeSender::desktopNotice(notice, true));
        if (id) {
            m_noticePages.insert(id.value(), notice.shownPage());
            emit desktopNoticeShown(notice.body);
            return;
        }
        // A service that refused the notice leaves the tray to tell it.
    }
    if (m_desktop)
        m_desktop->showNotice(notice.title, notice.body);
    emit silentNoticeShown(notice.body);
}

void MainWindow::onNoticeAction(uint id, const QString& actionKey) {
    if (!m_noticePages.contains(id))
        return;          // another program's notice, or one already acted on
    Q_UNUSED(actionKey); // both of a notice's actions open its page
    showNamedPage(m_noticePages.take(id));
}

bool MainWindow::showNamedPage(const QString& page) {
    if (!RunNotice::namesPage(page))
        return false;
    bringToFront();
    const std::optional<QString> alias = RunNotice::historyAliasOf(page);
    if (alias) {
        openHistory(*alias);
        return true;
    }
    m_pageTabs->setCurrentIndex(2);
    showPage(2);
    return true;
}

// ---------------------------------------------------------------------------
// Window visibility

void MainWindow::hideWindow() {
    if (trayAvailable()) {
        hide();
        addTrayIcon();
    } else {
        // Without a notification area the window could not be reached again.
        m_minimizedToTray = true;
        showMinimized();
        m_minimizedToTray = false;
    }
    m_hideAction->setEnabled(false);
    m_restoreAction->setEnabled(true);
    windowShown = false;
}

void MainWindow::restoreWindow() {
    showNormal();
    raise();
    activateWindow();
    m_restoreAction->setEnabled(false);
    m_hideAction->setEnabled(true);
    windowShown = true;
}

void MainWindow::bringToFront() {
    // Asked for before the start's own hiding to the tray: the request wins.
    startHiddenPending = false;
    restoreWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        // The minimize button minimizes as usual, then takes the window to the tray.
        if (!m_minimizedToTray)
            QTimer::singleShot(0, this, [this] { guarded(this, [this] { hideWindow(); }); });
    } else if (isVisible() && !windowShown) {
        // Brought back by the window system (the task bar, without a tray) rather
        // than through "&Restore": the menu and the hide actions follow.
        m_restoreAction->setEnabled(false);
        m_hideAction->setEnabled(true);
        windowShown = true;
    }
}

} // namespace cfgvault

// The main window in the notification area, and the scheduler's tick.
#include "gui/TForm1.h"

#include "gui/ScheduledLockWait.h"

#include "runs/RunIdle.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "gui/ErrorGuard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QTabBar>
#include <QTimer>

namespace cfgvault {

// ---------------------------------------------------------------------------
// Scheduler

void TForm1::armTimer() {
    if (!Timer1) {
        Timer1 = new QTimer(this);
        Timer1->setObjectName(QStringLiteral("Timer1"));
        Timer1->setSingleShot(true);
        Timer1->setTimerType(Qt::PreciseTimer);
        connect(Timer1, &QTimer::timeout, this, [this] {
            // Armed before the tick runs: a run that it starts must not hold up
            // the ticks that come after it.
            armTimer();
            guarded(this, [this] { Timer1Timer(); });
        });
    }
    // Each tick lands near the start of a wall-clock second instead of drifting;
    // outside a scheduled minute the program wakes only a few times a minute.
    const QDateTime now = clock();
    const bool scheduledMinute = NamesMinute(scheduleValues(downloadGroup()), now) ||
                                 NamesMinute(scheduleValues(rebootGroup()), now);
    Timer1->start(MsecsToNextTick(now, scheduledMinute));
}

ScheduleValues TForm1::scheduleValues(const ScheduleGroup& group) {
    ScheduleValues values;
    values.enabled = group.enable->isChecked();
    values.dayMode = group.dayMode->currentText();
    for (size_t d = 0; d < 7; ++d) {
        values.weekdayTicked[d] = group.days[d]->isChecked();
        values.weekdayCaptions[d] = group.days[d]->text();
    }
    values.hourText = group.hours->currentText();
    values.minuteText = group.minutes->currentText();
    return values;
}

void TForm1::Timer1Timer() {
    // The controls as they are, never the store: the tick costs next to nothing.
    m_scheduler.tick(
        clock(), scheduleValues(downloadGroup()), scheduleValues(rebootGroup()), runIdle,
        [this] { runScheduled(RunKind::Backup); }, [this] { runScheduled(RunKind::Reboot); });
}

// A scheduled run that finds another program's run (a command from cron or a
// systemd timer) holding the run lock shows no box: it waits for the lock, with
// the window and the tick going on, and counts as a run in progress meanwhile.
void TForm1::runScheduled(RunKind kind) {
    auto wait = std::make_unique<ScheduledLockWait>(kind);
    if (!wait->idle.claimed())
        return;
    if (wait->lock.tryAcquire()) {
        wait->idle.release();
        runHoldingLock(kind, false);
        return;
    }
    wait->deadline.setRemainingTime(scheduledRunLockWait);
    wait->poll.setInterval(100);
    connect(&wait->poll, &QTimer::timeout, this,
            [this] { guarded(this, [this] { waitForRunLock(); }); });
    wait->poll.start();
    m_lockWait = std::move(wait);
}

void TForm1::waitForRunLock() {
    if (!m_lockWait)
        return;
    const bool acquired = m_lockWait->lock.tryAcquire();
    if (!acquired && !m_lockWait->deadline.hasExpired())
        return;
    // Taken out first: whatever follows, the wait is over.
    const std::unique_ptr<ScheduledLockWait> wait = std::move(m_lockWait);
    wait->poll.stop();
    wait->idle.release();
    if (acquired)
        runHoldingLock(wait->kind, false);
    else
        scheduledRunNotStarted(wait->kind);
}

// One failed silent run: one log line (while logging is on) and the tray notice.
void TForm1::scheduledRunNotStarted(RunKind kind) {
    const QString run = kind == RunKind::Backup ? QStringLiteral("backup") : QStringLiteral("reboot");
    if (CheckBox9->isChecked() && QFileInfo(StorePath).isDir()) {
        const QString log = LogFilePath(StorePath);
        AppendLogLine(
            LogEntryLine(QStringLiteral("[Err] Scheduled %1 run not started: another run is in "
                                        "progress.")
                             .arg(run)),
            log);
        LogTable->reload(log);
    }
    showSilentNotice(
        QStringLiteral("The scheduled %1 run did not start: another run was in progress. See "
                       "the Log page.")
            .arg(run));
}

// ---------------------------------------------------------------------------
// Tray icon

void TForm1::AddTrayIcon() {
    if (!TrayIcon) {
        TrayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/cfgvault.svg")), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        TrayIcon->setToolTip(QStringLiteral("cfgvault"));
        TrayIcon->setContextMenu(PopupMenu1);
        connect(TrayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    guarded(this, [&] { TrayIconActivated(reason); });
                });
        connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, [this] {
            guarded(this, [this] {
                RestoreItem1Click();
                TabControl1Tabs->setCurrentIndex(2);
                showPage(2);
            });
        });
    }
    // Showing it again brings the icon back after the notification area restarted.
    TrayIcon->show();
}

void TForm1::RemoveTrayIcon() {
    if (TrayIcon)
        TrayIcon->hide();
}

void TForm1::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    // A left press toggles the window; the right press opens the menu by itself,
    // and the second press of a double click is ignored.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    activateWindow();
    if (WindowShown != 0)
        HideItem1Click();
    else
        RestoreItem1Click();
}

QString TForm1::silentFailureNotice(bool backup, const QStringList& failedAliases) {
    const int count = int(failedAliases.size());
    return QStringLiteral("The %1 run failed for %2 %3, first \"%4\". See the Log page.")
        .arg(backup ? QStringLiteral("backup") : QStringLiteral("reboot"))
        .arg(count)
        .arg(count == 1 ? QStringLiteral("host") : QStringLiteral("hosts"))
        .arg(failedAliases.value(0));
}

void TForm1::notifyIfSilentFailure(bool backup, const QStringList& failedAliases,
                                   bool errorBoxShown) {
    // While scheduling is on the runs show no error box: say it once in the tray.
    if (failedAliases.isEmpty() || errorBoxShown)
        return;
    showSilentNotice(silentFailureNotice(backup, failedAliases));
}

void TForm1::showSilentNotice(const QString& text) {
    if (TrayIcon)
        TrayIcon->showMessage(QStringLiteral("cfgvault"), text, QSystemTrayIcon::Warning);
    emit silentNoticeShown(text);
}

// ---------------------------------------------------------------------------
// Window visibility

void TForm1::HideItem1Click() {
    if (trayAvailable()) {
        hide();
        AddTrayIcon();
    } else {
        // Without a notification area the window could not be reached again.
        m_minimizedToTray = true;
        showMinimized();
        m_minimizedToTray = false;
    }
    HideItem1->setEnabled(false);
    RestoreItem1->setEnabled(true);
    WindowShown = 0;
}

void TForm1::RestoreItem1Click() {
    showNormal();
    raise();
    activateWindow();
    RestoreItem1->setEnabled(false);
    HideItem1->setEnabled(true);
    WindowShown = 1;
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        // The minimize button minimizes as usual, then takes the window to the tray.
        if (!m_minimizedToTray)
            QTimer::singleShot(0, this, [this] { guarded(this, [this] { HideItem1Click(); }); });
    } else if (isVisible() && WindowShown == 0) {
        // Brought back by the window system (the task bar, without a tray) rather
        // than through "&Restore": the menu and the hide actions follow.
        RestoreItem1->setEnabled(false);
        HideItem1->setEnabled(true);
        WindowShown = 1;
    }
}

} // namespace cfgvault

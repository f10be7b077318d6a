// The main window in the notification area, and the scheduler's tick.
#include "app/TForm1.h"

#include "device/RunIdle.h"
#include "platform/ErrorGuard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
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
            guarded(this, [this] { Timer1Timer(); });
            armTimer();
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
        [this] { BackUp(false); }, [this] { Reboot(false); });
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
    if (failedAliases.isEmpty() || errorBoxShown || !TrayIcon)
        return;
    TrayIcon->showMessage(QStringLiteral("cfgvault"), silentFailureNotice(backup, failedAliases),
                          QSystemTrayIcon::Warning);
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
    // The minimize button minimizes as usual, then takes the window to the tray.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !m_minimizedToTray)
        QTimer::singleShot(0, this, [this] { guarded(this, [this] { HideItem1Click(); }); });
}

} // namespace cfgvault

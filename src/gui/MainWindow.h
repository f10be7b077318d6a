#pragma once

#include "history/HistoryVersion.h"
#include "runs/RunKind.h"
#include "schedule/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableView;
class QTimer;
class QWindow;

namespace cfgvault {

class DesktopIntegration;
class DesktopNotifications;
class HostEditorDialog;
class HostGrid;
class HostTableModel;
class LogTableModel;
class RunController;
class SettingsPage;
class WindowRunSettings;
class WindowRunSink;
struct Host;
struct RunNotice;
struct ScheduledLockWait;

// The main window: a view over the stored hosts and settings. The host grid
// shows the hosts loaded from the store, the settings page holds the settings;
// runs, the scheduler and the host commands read these. Every activation
// reloads all of it from the store. Runs go through the run controller on a
// worker thread, so the window never waits on a device.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // False when another instance holds the single-instance guard: the program
    // then ends at once with exit code 1, showing nothing.
    bool passedInstanceGuard() const { return m_passedGuard; }

    // While a schedule is on, its runs show no error box.
    bool silentBackupErrors() const;
    bool silentRebootErrors() const;

    // The store folder of the backup files and of the log.
    QString storePath;
    // Shown, or hidden in the tray (minimized without a tray).
    bool windowShown = true;
    // Set when the program starts hidden: the first activation hides it.
    bool startHiddenPending = false;
    // The tab under the pointer, for the page a click shows.
    int hoveredTab = 0;

    // How long a scheduled run waits for another program's run to end before it
    // counts as a failed silent run; never past the end of its scheduled minute,
    // since a scheduled run starts within its own minute or not at all.
    std::chrono::milliseconds scheduledRunLockWait = std::chrono::minutes(1);

    // Seams for tests: the clock the scheduler reads, and whether the desktop
    // has a notification area.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    // The page shown: 0 hosts, 1 settings, 2 log.
    int shownPage() const { return m_shownPage; }
    // Whether a run is in progress, is being prepared (its store folder asked
    // for), or a scheduled one waits to start.
    bool runInProgress() const;

    // The notice after a run that failed without showing an error box.
    static QString silentFailureNotice(bool backup, const QStringList& failedAliases);

    // What the window does. They may throw; the connections to signals run them
    // in the error guard, and the program's own calls let the error end the
    // caller too.
    void activate();
    void requestExit();
    void reloadFromStore();
    void reloadLogTable();
    void requireStoreFolder();
    void browseStoreFolder();
    bool changeStoreFolder();
    bool chooseStoreFolder();
    void clearLog();
    void onPageTabChanged();
    void hideWindow();
    void restoreWindow();
    // Another start of the program asked for the window: shown, restored and
    // active, wherever it was (hidden in the tray, minimized, behind others).
    void bringToFront();
    // The window in front on a page a notice's action names (`--show`): "log"
    // for the Log page, "history:ALIAS" for that host's History over it.
    // False, with the window unchanged, for a value that names no page.
    bool showNamedPage(const QString& page);
    void closeToTray();
    void onScheduleTick();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void exportSettings();
    void importSettings();

    // The runs over the hosts: the current row only, or every row.
    enum class RunTarget { AllHosts, CurrentHost };
    void backUp(RunTarget target);
    void reboot(RunTarget target);
    void onBackupClicked();
    void onRebootClicked();
    // Breaks the run in progress off: the attempts in progress aborted, no
    // further host started.
    void cancelRun();

    void addHost();
    void editHost();
    void deleteHost();
    void showHistory();
    // The history window of `alias`, its restore wired to this window's runs.
    class HistoryWindow* openHistory(const QString& alias);
    // Backs the host up, asks in a box what the restore of `version` changes
    // and that the device reboots after it, and restores it on a yes: a run
    // like the others, off the window's thread and under the run lock.
    void restoreVersion(const QString& alias, const HistoryVersion& version);

signals:
    // A notice in the tray, where no notification service is on the session
    // bus: a run that failed without an error box, a run that did not start.
    void silentNoticeShown(const QString& text);
    // The same notice, or a change notice, given to the desktop's notification
    // service; `text` is its body.
    void desktopNoticeShown(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowRunSink;

    void createWindow();
    void buildWindow();
    void buildHostPage();
    void buildLogPage();
    void buildBottomRow();
    void buildTrayMenu();
    void connectHandlers();
    void connectSettingsPage();
    void showPage(int page);
    void onTabBarMouse(const QPoint& position);
    void onFocusWindowChanged(QWindow* window);

    void addTrayIcon();
    void removeTrayIcon();
    ScheduleValues scheduleValues(RunKind kind) const;
    void showStorePath();
    void publishRunSettings();
    void armTimer();

    void startRun(RunKind kind, RunTarget target);
    void startAnsweredRun(RunKind kind, RunTarget target);
    void startRunHoldingLock(RunKind kind, RunTarget target, std::unique_ptr<class RunLock> lock,
                             bool scheduled = false);
    void showRunControls(bool running);
    void refreshRunStartControls();
    QWidget* boxParent();
    void runScheduled(RunKind kind, const ScheduledMinute& minute);
    void waitForRunLock();
    void startClaimedRun(std::unique_ptr<ScheduledLockWait> wait);
    void runRebootAfterUnclaimedBackup(RunKind kind, const ScheduledMinute& minute);
    void scheduledRunNotStarted(RunKind kind);
    void noteScheduleChange();
    void dropPendingRuns();
    void onRunFinished(RunKind kind, const QString& error);
    void showNotice(const RunNotice& notice);
    void onNoticeAction(uint id, const QString& actionKey);

    void saveHost(const Host& host);
    void trustHostKey(const QString& alias, const QString& address, const QString& pin);
    void reloadHosts();
    void openHostEditor(const Host& host, bool editing);

    bool m_passedGuard = false;
    bool m_tabChangeByMouse = false;
    bool m_closeAccepted = false;
    bool m_activatedOnce = false;
    bool m_activationPending = false;
    bool m_visitedOwnWindow = false;
    bool m_minimizedToTray = false;
    // A scheduled reboot due in the tick that started a scheduled backup, with
    // the minute it was due in: it follows that backup when the backup ran to
    // its normal end, and nothing else.
    std::optional<ScheduledMinute> m_rebootAfterBackup;
    // A run between its start and the worker taking it over (the store folder
    // may be asked for meanwhile): it counts as a run in progress.
    bool m_preparingRun = false;
    int m_shownPage = 0;
    Scheduler m_scheduler;
    std::unique_ptr<WindowRunSettings> m_runSettings;
    std::unique_ptr<WindowRunSink> m_runSink;
    // A scheduled run waiting for the run lock: it counts as a run in progress.
    std::unique_ptr<ScheduledLockWait> m_lockWait;

    // Controls, named for what they hold.
    QWidget* m_pages = nullptr;
    QTabBar* m_pageTabs = nullptr;
    QGroupBox* m_hostsGroup = nullptr;
    HostGrid* m_hostGrid = nullptr;
    HostTableModel* m_hostTable = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_historyButton = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    QGroupBox* m_logGroup = nullptr;
    QTableView* m_logView = nullptr;
    LogTableModel* m_logTable = nullptr;
    QPushButton* m_clearLogButton = nullptr;
    QPushButton* m_rebootButton = nullptr;
    QPushButton* m_backupButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_bannerImage = nullptr;
    QWidget* m_statusBar = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_errorCountText = nullptr;
    QLabel* m_progressText = nullptr;         // hosts done of all, during a run
    QPushButton* m_cancelButton = nullptr;    // during a run
    QPlainTextEdit* m_responseMemo = nullptr; // the body of the last successful attempt
    QMenu* m_trayMenu = nullptr;
    QAction* m_backupAllAction = nullptr;
    QAction* m_rebootAllAction = nullptr;
    QAction* m_cancelRunAction = nullptr;
    QAction* m_restoreAction = nullptr;
    QAction* m_hideAction = nullptr;
    QAction* m_exitAction = nullptr;
    HostEditorDialog* m_hostEditor = nullptr;
    QTimer* m_scheduleTimer = nullptr;
    DesktopIntegration* m_desktop = nullptr;
    DesktopNotifications* m_notifications = nullptr;
    // The page each notice given to the notification service opens, by its id.
    QHash<uint, QString> m_noticePages;
    RunController* m_runs = nullptr;
};

} // namespace cfgvault

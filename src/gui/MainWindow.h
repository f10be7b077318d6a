#pragma once

#include "runs/RunKind.h"
#include "schedule/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QSystemTrayIcon>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableView;
class QTimer;
class QWindow;

namespace cfgvault {

class HostEditorDialog;
class HostGrid;
class HostTableModel;
class LogTableModel;
class RunController;
class SettingChange;
class WindowRunSettings;
class WindowRunSink;
struct Host;
struct ScheduledLockWait;
struct ScheduleSettings;
struct Settings;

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
    bool silentBackupErrors() const { return m_silentBackupErrors; }
    bool silentRebootErrors() const { return m_silentRebootErrors; }

    // The store folder of the backup files and of the log.
    QString storePath;
    // Shown, or hidden in the tray (minimized without a tray).
    bool windowShown = true;
    // Set when the program starts hidden: the first activation hides it.
    bool startHiddenPending = false;
    // The tab under the pointer, for the page a click shows.
    int hoveredTab = 0;

    // Controls, named for what they hold.
    QWidget* pages = nullptr;
    QTabBar* pageTabs = nullptr;
    QGroupBox* hostsGroup = nullptr;
    HostGrid* hostGrid = nullptr;
    HostTableModel* hostTable = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* historyButton = nullptr;
    QGroupBox* settingsGroup = nullptr;
    QGroupBox* storeFolderGroup = nullptr;
    QLabel* storeFolderCaption = nullptr;
    QLabel* storeFolderLabel = nullptr;
    QPushButton* browseButton = nullptr;
    QGroupBox* backupScheduleGroup = nullptr;
    QGroupBox* backupDateGroup = nullptr;
    QGroupBox* backupTimeGroup = nullptr;
    QGroupBox* rebootScheduleGroup = nullptr;
    QGroupBox* rebootDateGroup = nullptr;
    QGroupBox* rebootTimeGroup = nullptr;
    QGroupBox* otherSettingsGroup = nullptr;
    QGroupBox* retriesGroup = nullptr;
    QCheckBox* backupScheduleCheck = nullptr;
    QCheckBox* rebootScheduleCheck = nullptr;
    std::array<QCheckBox*, 7> backupDayChecks{}; // Monday to Sunday
    std::array<QCheckBox*, 7> rebootDayChecks{};
    QCheckBox* loggingCheck = nullptr;
    QCheckBox* startWithSessionCheck = nullptr;
    QCheckBox* startMinimizedCheck = nullptr;
    QCheckBox* keepHistoryCheck = nullptr;
    QComboBox* backupRetriesCombo = nullptr;
    QComboBox* rebootRetriesCombo = nullptr;
    QComboBox* hostsAtOnceCombo = nullptr;
    QComboBox* keepDaysCombo = nullptr;
    QComboBox* attemptDeadlineCombo = nullptr;
    QLineEdit* proxyEdit = nullptr;
    QComboBox* backupDaysCombo = nullptr;
    QComboBox* backupHourCombo = nullptr;
    QComboBox* backupMinuteCombo = nullptr;
    QComboBox* rebootDaysCombo = nullptr;
    QComboBox* rebootHourCombo = nullptr;
    QComboBox* rebootMinuteCombo = nullptr;
    QLabel* backupRetriesLabel = nullptr;
    QLabel* rebootRetriesLabel = nullptr;
    QLabel* hostsAtOnceLabel = nullptr;
    QLabel* keepDaysLabel = nullptr;
    QLabel* attemptDeadlineLabel = nullptr;
    QLabel* proxyLabel = nullptr;
    QLabel* backupHourLabel = nullptr;
    QLabel* backupMinuteLabel = nullptr;
    QLabel* rebootHourLabel = nullptr;
    QLabel* rebootMinuteLabel = nullptr;
    QPushButton* saveSettingsButton = nullptr;
    QPushButton* loadSettingsButton = nullptr;
    QGroupBox* logGroup = nullptr;
    QTableView* logView = nullptr;
    LogTableModel* logTable = nullptr;
    QPushButton* clearLogButton = nullptr;
    QPushButton* rebootButton = nullptr;
    QPushButton* backupButton = nullptr;
    QPushButton* closeButton = nullptr;
    QLabel* bannerImage = nullptr;
    QWidget* statusBar = nullptr;
    QLabel* statusText = nullptr;
    QLabel* errorCountText = nullptr;
    QLabel* progressText = nullptr;         // hosts done of all, during a run
    QPushButton* cancelButton = nullptr;    // during a run
    QPlainTextEdit* responseMemo = nullptr; // the body of the last successful attempt
    QMenu* trayMenu = nullptr;
    QAction* backupAllAction = nullptr;
    QAction* rebootAllAction = nullptr;
    QAction* cancelRunAction = nullptr;
    QAction* restoreAction = nullptr;
    QAction* hideAction = nullptr;
    QAction* exitAction = nullptr;
    HostEditorDialog* hostEditor = nullptr;
    QTimer* scheduleTimer = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    RunController* runs = nullptr;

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
    void closeToTray();
    void onScheduleTick();
    void addTrayIcon();
    void removeTrayIcon();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void exportSettings();
    void importSettings();
    void clearScheduleFields();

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

    // Sets a box's checked state from the program: when the state changes, its
    // handler runs as for a user's click (and an error of the handler ends the caller).
    void setCheckedFromProgram(QCheckBox* box, bool checked);

signals:
    // A notice in the tray about a run that failed without an error box.
    void silentNoticeShown(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowRunSink;

    // The two twin schedule groups of the settings page, described once.
    struct ScheduleGroup {
        QCheckBox* enable;
        QComboBox* dayMode;
        QComboBox* hours;
        QComboBox* minutes;
        QLabel* hoursLabel;
        QLabel* minutesLabel;
        const std::array<QCheckBox*, 7>& days;
        bool& silentFlag;
        QString prefix; // of the stored values: "D" download, "R" reboot
    };

    void createWindow();
    void buildWindow();
    void buildHostPage();
    void buildSettingsPage();
    void buildAttemptDeadlineRow();
    void buildProxyRow();
    void buildScheduleGroup(QGroupBox* group, int twin, QCheckBox*& enable, QGroupBox*& dateGroup,
                            QComboBox*& dayMode, std::array<QCheckBox*, 7>& days,
                            QGroupBox*& timeGroup, QLabel*& hoursLabel, QComboBox*& hours,
                            QLabel*& minutesLabel, QComboBox*& minutes);
    void buildLogPage();
    void buildBottomRow();
    void buildTrayMenu();
    void connectHandlers();
    void showPage(int page);
    void onTabBarMouse(const QPoint& position);
    void onFocusWindowChanged(QWindow* window);

    ScheduleGroup backupSchedule();
    ScheduleGroup rebootSchedule();
    static ScheduleSettings scheduleSettings(const ScheduleGroup& group);
    static ScheduleValues scheduleValues(const ScheduleGroup& group);
    void setScheduleControlsEnabled(const ScheduleGroup& group, bool enabled);
    void loadSchedule(const ScheduleGroup& group, const ScheduleSettings& stored);
    void applyScheduleEnabled(const ScheduleGroup& group);
    void applyDayMode(const ScheduleGroup& group);
    void writeSetting(const QString& name, const QString& text);
    void writeFlag(const QString& name, QCheckBox* box);
    void applyChange(const SettingChange& change);
    void onRetriesEdited();
    void onProxyEdited();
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
    int hostsAtOnce() const;
    void runScheduled(RunKind kind, const ScheduledMinute& minute);
    void waitForRunLock();
    void scheduledRunNotStarted(RunKind kind);
    void noteScheduleChange();
    void dropPendingRuns();
    void onRunFinished(RunKind kind, const QString& error);
    void notifyIfSilentFailure(bool backup, const QStringList& failedAliases, bool errorBoxShown);
    void showSilentNotice(const QString& text);

    void saveHost(const Host& host);
    void trustHostKey(const QString& alias, const QString& address, const QString& pin);
    void reloadHosts();
    void openHostEditor(const Host& host, bool editing);

    bool m_passedGuard = false;
    bool m_silentBackupErrors = false;
    bool m_silentRebootErrors = false;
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
    // While the store is loaded into the window, the handlers that the loading
    // runs write nothing back: the store already holds what they show.
    bool m_loadingStore = false;
    int m_shownPage = 0;
    QHash<QCheckBox*, std::function<void()>> m_checkHandlers;
    Scheduler m_scheduler;
    std::unique_ptr<WindowRunSettings> m_runSettings;
    std::unique_ptr<WindowRunSink> m_runSink;
    // A scheduled run waiting for the run lock: it counts as a run in progress.
    std::unique_ptr<ScheduledLockWait> m_lockWait;
};

} // namespace cfgvault

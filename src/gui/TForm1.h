#pragma once

#include <QHash>
#include <QWidget>

#include "runs/RunKind.h"
#include "schedule/Scheduler.h"

#include <QDateTime>
#include <QSystemTrayIcon>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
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

class LogTableModel;
struct ScheduledLockWait;
class StringGrid;
class SettingsStore;
class TForm2;

// The main window: the working copy of the store. The host grid holds the hosts,
// the settings controls hold the settings; runs, scheduler and host commands read
// these, never the store. Every activation reloads all of it from the store.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // False when another instance holds the single-instance guard: the program
    // then ends at once with exit code 1, showing nothing.
    bool passedInstanceGuard() const { return m_passedGuard; }

    // Process-wide flags shared by the loader, the settings page and the runs
    // (RunIdle is the runs' own, device/RunIdle.h).
    static inline int SilentBackupErrors = 0;
    static inline int SilentRebootErrors = 0;

    QString StorePath;
    int WindowShown = 1;
    int StartHiddenPending = 0;
    int HoveredTab = 0;

    // Controls, named as the handlers know them.
    QWidget* TabControl1 = nullptr;
    QTabBar* TabControl1Tabs = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    StringGrid* StringGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // Add
    QPushButton* BitBtn4 = nullptr; // Edit
    QPushButton* BitBtn2 = nullptr; // Delete
    QGroupBox* GroupBox4 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* BitBtn5 = nullptr; // Browse
    QGroupBox* GroupBox5 = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QGroupBox* GroupBox10 = nullptr;
    QGroupBox* GroupBox11 = nullptr;
    QGroupBox* GroupBox12 = nullptr;
    QGroupBox* GroupBox8 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox12 = nullptr;
    std::array<QCheckBox*, 7> DownloadDays{}; // CheckBox2 .. CheckBox8
    std::array<QCheckBox*, 7> RebootDays{};   // CheckBox13 .. CheckBox19
    QCheckBox* CheckBox9 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QCheckBox* CheckBox11 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QComboBox* ComboBox6 = nullptr;
    QComboBox* ComboBox7 = nullptr;
    QComboBox* ComboBox8 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* BitBtn8 = nullptr; // Save settings
    QPushButton* BitBtn9 = nullptr; // Load settings
    QGroupBox* GroupBox9 = nullptr;
    QTableView* StringGrid2 = nullptr;
    LogTableModel* LogTable = nullptr;
    QPushButton* BitBtn7 = nullptr;  // Clear
    QPushButton* BitBtn10 = nullptr; // Reboot
    QPushButton* BitBtn6 = nullptr;  // BackUp
    QPushButton* BitBtn3 = nullptr;  // Close
    QLabel* Image1 = nullptr;
    QWidget* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* BackUp1 = nullptr;
    QAction* RebootAll1 = nullptr;
    QAction* RestoreItem1 = nullptr;
    QAction* HideItem1 = nullptr;
    QAction* FileExitItem1 = nullptr;
    TForm2* Form2 = nullptr;
    QTimer* Timer1 = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;

    // How long a scheduled run waits for another program's run to end before it
    // counts as a failed silent run.
    std::chrono::milliseconds scheduledRunLockWait = std::chrono::minutes(10);

    // Seams for tests: the clock the scheduler reads, and whether the desktop
    // has a notification area.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    // The page shown: 0 hosts, 1 settings, 2 log.
    int shownPage() const { return m_shownPage; }

public:
    // Handlers. They may throw; the connections to signals run them in the error
    // guard, and the program's own calls let the error end the caller too.
    void FormActivate();
    void FileExitItem1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void BitBtn5Click();
    bool ChangeStorePath();
    bool BrowseStorePath();
    void BitBtn7Click();
    void TabControl1Change();
    void HideItem1Click();
    void RestoreItem1Click();
    void BitBtn3Click();
    void Timer1Timer();
    void AddTrayIcon();
    void RemoveTrayIcon();
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    // The notice after a run that failed without showing an error box.
    static QString silentFailureNotice(bool backup, const QStringList& failedAliases);

    void CheckBox1Click();
    void CheckBox12Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBox6Click();
    void CheckBox7Click();
    void CheckBox8Click();
    void CheckBox13Click();
    void CheckBox14Click();
    void CheckBox15Click();
    void CheckBox16Click();
    void CheckBox17Click();
    void CheckBox18Click();
    void CheckBox19Click();
    void CheckBox9Click();
    void CheckBox10Click();
    void CheckBox11Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox6Change();
    void ComboBox7Change();
    void ComboBox8Change();

    // The runs over the host grid: RunTarget true for the current row only.
    void BackUp(bool RunTarget);
    void Reboot(bool RunTarget);
    void BitBtn6Click();
    void BitBtn10Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void ClearSettings();

    void StringGrid1KeyPress(QChar key);
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();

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
    void FormCreate();
    void FormDestroy();
    void TabControl1MouseMove(const QPoint& position);
    void buildWindow();
    void buildHostPage();
    void buildSettingsPage();
    void buildScheduleGroup(QGroupBox* group, QCheckBox*& enable, QGroupBox*& dateGroup,
                            QComboBox*& dayMode, std::array<QCheckBox*, 7>& days,
                            QGroupBox*& timeGroup, QLabel*& hoursLabel, QComboBox*& hours,
                            QLabel*& minutesLabel, QComboBox*& minutes, int firstDayBox);
    void buildLogPage();
    void buildBottomRow();
    void buildPopupMenu();
    void connectHandlers();
    void showPage(int page);
    void runOnGrid(RunKind kind, bool RunTarget);
    void runHoldingLock(RunKind kind, bool RunTarget);
    void runScheduled(RunKind kind);
    void waitForRunLock();
    void scheduledRunNotStarted(RunKind kind);
    void showSilentNotice(const QString& text);
    void afterRun();
    void armTimer();
    // The two twin schedule groups of the settings page, described once.
    struct ScheduleGroup {
        QCheckBox* enable;
        QComboBox* dayMode;
        QComboBox* hours;
        QComboBox* minutes;
        QLabel* hoursLabel;
        QLabel* minutesLabel;
        const std::array<QCheckBox*, 7>& days;
        int& silentFlag;
        QString prefix; // of the stored values: "D" download, "R" reboot
    };
    ScheduleGroup downloadGroup();
    ScheduleGroup rebootGroup();
    static ScheduleValues scheduleValues(const ScheduleGroup& group);
    void setScheduleControlsEnabled(const ScheduleGroup& group, bool enabled);
    void loadSchedule(const ScheduleGroup& group, SettingsStore& store);
    void notifyIfSilentFailure(bool backup, const QStringList& failedAliases, bool errorBoxShown);
    void writeSetting(const QString& ident, const QString& text);
    void writeFlag(const QString& ident, QCheckBox* box);
    void applyScheduleEnabled(const ScheduleGroup& group);
    void applyDayMode(const ScheduleGroup& group);
    void showStorePath();
    void loadHosts();

    bool m_passedGuard = false;
    bool m_tabChangeByMouse = false;
    bool m_closeAccepted = false;
    bool m_activatedOnce = false;
    bool m_activationPending = false;
    bool m_visitedOwnWindow = false;
    void onFocusWindowChanged(QWindow* window);
    QHash<QCheckBox*, void (TForm1::*)()> m_checkHandlers;
    int m_shownPage = 0;
    bool m_minimizedToTray = false;
    Scheduler m_scheduler;
    // A scheduled run waiting for the run lock: it counts as a run in progress.
    std::unique_ptr<ScheduledLockWait> m_lockWait;
};

} // namespace cfgvault

#pragma once

#include "platform/DateTimeFormats.h"
#include "runs/RunKind.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cfgvault {

class ScheduleGroupBox;
class SettingChange;
struct ScheduleSettings;
struct Settings;

// The main window's second page: every program setting, each written through
// the setting rules the moment its control changes (no OK or Apply), the
// buttons of the settings file, and the attempt deadline beside them. The
// runs and the scheduler read the page's values, which may differ from the
// store until the next load.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // The rows of hooks, of the date and time formats, of where secrets are
    // kept and of the history's remote, below the original's settings: the
    // window's pages are this much taller than the original's.
    static constexpr int AddedHeight = 150;

    explicit SettingsPage(QWidget* parent);
    ~SettingsPage() override;

    // Fills the controls from the store's settings, value by value in the
    // loader's order; the boxes' handlers write nothing back meanwhile. A flag
    // that is no whole number ends the load there, with what came before it
    // shown.
    void load(const Settings& stored);
    // The store folder, in the label of its group.
    void showStorePath(const QString& path);
    // The schedule fields emptied and the weekday boxes unticked, in the page
    // only: an import has stored what they become, and the reload shows it.
    void clearScheduleFields();

    ScheduleSettings schedule(RunKind kind) const;
    // While a schedule is on, the runs of its kind show no error box.
    bool silentErrors(RunKind kind) const;
    QString retriesText(RunKind kind) const;
    bool logging() const;
    bool keepHistory() const;
    // A run that changed a configuration leaves a desktop notice.
    bool changeNotices() const;
    int keepDays() const;
    int hostsAtOnce() const;
    // The date and time patterns of log lines and day file names: the stored
    // ones, each replaced by the last one typed that can be used.
    DateTimeFormats timeFormats() const { return m_timeFormats; }

signals:
    void browseRequested();
    void exportRequested();
    void importRequested();
    // Retries, logging, the history, the kept days, the date and time patterns
    // or the change notices changed: what a run reads.
    void runSettingsChanged();
    // A schedule's values changed, by the user or by a load.
    void scheduleChanged();
    // A schedule's time or enable box changed: the next tick may be due sooner.
    void scheduleTimeChanged();

private:
    void build();
    void buildStoreFolderGroup(QWidget* box);
    void buildOtherSettingsGroup(QWidget* box);
    void buildRetriesGroup(QWidget* box);
    void buildProxyRow(QWidget* box);
    void buildAttemptDeadlineRow();
    void buildHookRows(QWidget* box);
    void buildTimeFormatRow(QWidget* box);
    void buildSecretsRow(QWidget* box);
    void buildHistoryRemoteRow(QWidget* box);
    void connectHandlers();
    void setCheckedFromProgram(QCheckBox* box, bool checked);
    void applyChange(const SettingChange& change);
    void writeFlag(const QString& name, const QCheckBox* box);
    void writeText(const QString& name, const QString& text);
    void onRetriesEdited();
    void onProxyEdited();
    void onTimeFormatEdited(QLineEdit* edit);
    ScheduleGroupBox* scheduleGroup(RunKind kind) const;

    // While the store is loaded into the page, the handlers that the loading
    // runs write nothing back: the store already holds what they show.
    bool m_loadingStore = false;

    QGroupBox* m_settingsGroup = nullptr;
    QGroupBox* m_storeFolderGroup = nullptr;
    QLabel* m_storeFolderCaption = nullptr;
    QLabel* m_storeFolderLabel = nullptr;
    QPushButton* m_browseButton = nullptr;
    ScheduleGroupBox* m_backupSchedule = nullptr;
    ScheduleGroupBox* m_rebootSchedule = nullptr;
    QGroupBox* m_otherSettingsGroup = nullptr;
    QCheckBox* m_loggingCheck = nullptr;
    QCheckBox* m_startWithSessionCheck = nullptr;
    QCheckBox* m_startMinimizedCheck = nullptr;
    QCheckBox* m_keepHistoryCheck = nullptr;
    QCheckBox* m_changeNoticesCheck = nullptr;
    QGroupBox* m_retriesGroup = nullptr;
    QComboBox* m_backupRetriesCombo = nullptr;
    QComboBox* m_rebootRetriesCombo = nullptr;
    QComboBox* m_hostsAtOnceCombo = nullptr;
    QComboBox* m_keepDaysCombo = nullptr;
    QLineEdit* m_proxyEdit = nullptr;
    QPushButton* m_saveSettingsButton = nullptr;
    QPushButton* m_loadSettingsButton = nullptr;
    QComboBox* m_attemptDeadlineCombo = nullptr;
    QLineEdit* m_failureHookEdit = nullptr;
    QLineEdit* m_changeHookEdit = nullptr;
    QLineEdit* m_runHookEdit = nullptr;
    QLineEdit* m_dateFormatEdit = nullptr;
    QLineEdit* m_timeFormatEdit = nullptr;
    DateTimeFormats m_timeFormats = DateTimeFormats::fallback();
    QLineEdit* m_secretsEdit = nullptr; // where the hosts' credentials are kept, read-only
    QLineEdit* m_historyRemoteEdit = nullptr;
};

} // namespace cfgvault

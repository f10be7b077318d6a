#pragma once

#include <QString>

#include <array>

namespace cfgvault {

// One of the two weekly schedules, as stored: every value is text.
struct ScheduleSettings {
    QString hours;
    QString minutes;
    QString dayMode;             // "Every day" or "Only selected days"
    QString scheduling;          // "1": the schedule is on
    std::array<QString, 7> days; // Monday to Sunday, "1" ticked
};

// The program's settings below the settings key, texts as stored; the
// defaults a missing value reads as are the setting rules' (SettingRules).
// Flags are read as whole numbers where they are used, so a bad one is
// reported there.
struct Settings {
    ScheduleSettings backup; // the "D" values
    ScheduleSettings reboot; // the "R" values
    QString logging;
    QString startWithSession;
    QString startMinimized;
    QString backupRetries;
    QString rebootRetries;
    QString hostsAtOnce; // "Parallel": hosts a run works on at once
    QString history;     // "1": runs keep the configuration history
    QString keepDays;    // days a host's day files are kept, 0 all
    // Seconds one attempt at a device may take, all its requests together.
    QString attemptDeadline;
    // How requests reach the devices: "system", "none" or a proxy's URL (ProxySetting).
    QString proxy;
    // Shell commands run after a host failed, after a host's configuration
    // changed, and after every run; empty: none.
    QString hookFailure;
    QString hookChange;
    QString hookRun;
    // Where the history is pushed after each backup run (empty: nowhere), the
    // ssh key file for it (empty: the agent) and the user of an https remote.
    QString historyRemote;
    QString historySshKey;
    QString historyRemoteUser;
    // The Qt patterns of log lines' and day files' dates and times
    // (DateTimeFormats); the first start stores the desktop locale's.
    QString dateFormat;
    QString timeFormat;
    // "1": a run that changed a configuration leaves a desktop notice.
    QString notifyChanges;
    QString storePath; // "Path"; SettingsRepository::storeFolder settles a missing one
    // Where the hosts' credentials are kept: "keyring", "store", or empty while
    // no keyring was found yet (HostSecrets).
    QString secrets;
};

// The stored names of the values.
namespace SettingNames {
inline const QString BackupPrefix = QStringLiteral("D");
inline const QString RebootPrefix = QStringLiteral("R");
inline const QString Hours = QStringLiteral("Hours");
inline const QString Minutes = QStringLiteral("Minutes");
inline const QString DayMode = QStringLiteral("SchedMenu");
inline const QString Scheduling = QStringLiteral("Scheduling");
inline const std::array<QString, 7> Days = {QStringLiteral("Monday"),    QStringLiteral("Tuesday"),
                                            QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                            QStringLiteral("Friday"),    QStringLiteral("Saturday"),
                                            QStringLiteral("Sunday")};
inline const QString Logging = QStringLiteral("Logging");
inline const QString StartWithSession = QStringLiteral("Start");
inline const QString StartMinimized = QStringLiteral("Minimized");
inline const QString BackupRetries = QStringLiteral("DTries");
inline const QString RebootRetries = QStringLiteral("RTries");
inline const QString HostsAtOnce = QStringLiteral("Parallel");
inline const QString History = QStringLiteral("History");
inline const QString KeepDays = QStringLiteral("KeepDays");
inline const QString AttemptDeadline = QStringLiteral("AttemptDeadline");
inline const QString Proxy = QStringLiteral("Proxy");
inline const QString HookFailure = QStringLiteral("HookFailure");
inline const QString HookChange = QStringLiteral("HookChange");
inline const QString HookRun = QStringLiteral("HookRun");
inline const QString HistoryRemote = QStringLiteral("HistoryRemote");
inline const QString HistorySshKey = QStringLiteral("HistorySshKey");
inline const QString HistoryRemoteUser = QStringLiteral("HistoryRemoteUser");
// The https remote's token, transformed as the hosts' passwords are, while
// the store keeps it; else the key and label of its keyring item (HistoryToken).
inline const QString HistoryToken = QStringLiteral("HistoryToken");
inline const QString HistoryTokenItem = QStringLiteral("HistoryTokenItem");
inline const QString HistoryTokenLabel = QStringLiteral("HistoryTokenLabel");
inline const QString DateFormat = QStringLiteral("DateFormat");
inline const QString TimeFormat = QStringLiteral("TimeFormat");
inline const QString NotifyChanges = QStringLiteral("NotifyChanges");
inline const QString StorePath = QStringLiteral("Path");
inline const QString Secrets = QStringLiteral("Secrets");
} // namespace SettingNames

} // namespace cfgvault

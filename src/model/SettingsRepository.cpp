/*
 * Reads and writes the program's settings below SysKeyPath, opening a SettingsStore for each call
 * and releasing it at the end. Missing values read as the defaults of the setting rules. The store
 * folder and the date and time patterns are different: load() and storeFolder() settle them, so
 * these two may write to the store although they look like plain reads.
 */
#include "model/SettingsRepository.h"

#include "model/SettingRules.h"

#include "platform/AppPaths.h"
#include "platform/DateTimeFormats.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"

namespace cfgvault {

namespace {

void readSchedule(SettingsStore& store, const QString& prefix, ScheduleSettings& schedule) {
    using namespace SettingNames;
    // The prefix goes into both lookups: "D" and "Hours" read "DHours", whose rule gives "00" when
    // it is missing.
    auto read = [&](const QString& name) {
        return store.readString(QString(), prefix + name, settingDefault(prefix + name));
    };
    schedule.hours = read(Hours);
    schedule.minutes = read(Minutes);
    for (size_t d = 0; d < Days.size(); ++d)
        schedule.days[d] = read(Days[d]);
    schedule.dayMode = read(DayMode);
    schedule.scheduling = read(Scheduling);
}

// An empty value names no folder either: it counts as none chosen.
QString settledStoreFolder(SettingsStore& store) {
    // Read with an empty default so that a missing and an empty value are treated alike.
    const QString stored = store.readString(QString(), SettingNames::StorePath, QString());
    if (!stored.isEmpty())
        return stored;
    const QString folder = AppPaths::defaultStoreFolder();
    // The path is stored only once the folder is there. If it cannot be made, the caller still
    // gets the path, and the next call tries again.
    if (AppPaths::ensurePrivateDir(folder))
        store.writeString(QString(), SettingNames::StorePath, folder);
    return folder;
}

// The patterns of the desktop's locale, stored at the first start: every later
// process writes with them, whatever locale it runs in. A stored pattern stays,
// even one the user typed that this locale would not give.
void settleTimeFormats(SettingsStore& store) {
    StoreDatabase& db = store.database();
    const StoreDatabase::KeyId sys = db.findKey(SysKeyPath);
    // Asks whether a value exists at all; reading with a default could not tell a missing pattern
    // from a stored one.
    const bool hasDate = db.readValue(sys, SettingNames::DateFormat).has_value();
    const bool hasTime = db.readValue(sys, SettingNames::TimeFormat).has_value();
    if (hasDate && hasTime)
        return;
    const DateTimeFormats desktop = DateTimeFormats::ofLocale(QLocale::system());
    // When both patterns are missing they are stored together, so that no date pattern is left
    // without its time pattern.
    StoreDatabase::Transaction transaction(db);
    if (!hasDate)
        store.writeString(QString(), SettingNames::DateFormat, desktop.date);
    if (!hasTime)
        store.writeString(QString(), SettingNames::TimeFormat, desktop.time);
    transaction.commit();
}

} // namespace

Settings SettingsRepository::load() {
    using namespace SettingNames;
    SettingsStore store(SysKeyPath);
    auto read = [&](const QString& name) {
        return store.readString(QString(), name, settingDefault(name));
    };
    Settings settings;
    readSchedule(store, BackupPrefix, settings.backup);
    readSchedule(store, RebootPrefix, settings.reboot);
    settings.logging = read(Logging);
    settings.startWithSession = read(StartWithSession);
    settings.startMinimized = read(StartMinimized);
    settings.backupRetries = read(BackupRetries);
    settings.rebootRetries = read(RebootRetries);
    settings.hostsAtOnce = read(HostsAtOnce);
    settings.history = read(History);
    settings.keepDays = read(KeepDays);
    settings.attemptDeadline = read(AttemptDeadline);
    settings.proxy = read(Proxy);
    settings.hookFailure = read(HookFailure);
    settings.hookChange = read(HookChange);
    settings.hookRun = read(HookRun);
    settings.historyRemote = read(HistoryRemote);
    settings.historySshKey = read(HistorySshKey);
    settings.historyRemoteUser = read(HistoryRemoteUser);
    // Must come before the two reads below: at a first start they would otherwise return the
    // fallback patterns while the store receives the desktop's.
    settleTimeFormats(store);
    settings.dateFormat = read(DateFormat);
    settings.timeFormat = read(TimeFormat);
    settings.notifyChanges = read(NotifyChanges);
    // Not read() as for the others, because the rule's default for the folder is empty.
    settings.storePath = settledStoreFolder(store);
    settings.secrets = read(Secrets);
    store.release();
    return settings;
}

QString SettingsRepository::storeFolder() {
    SettingsStore store(SysKeyPath);
    const QString folder = settledStoreFolder(store);
    // A process that asks only for the folder also leaves the patterns settled for later ones.
    settleTimeFormats(store);
    store.release();
    return folder;
}

// Stores the text unchecked; typed values should pass storedValues() first.
void SettingsRepository::write(const QString& name, const QString& text) {
    SettingsStore store(SysKeyPath);
    store.writeString(QString(), name, text);
    store.release();
}

void SettingsRepository::write(const StoredSettings& values) {
    SettingsStore store(SysKeyPath);
    // One transaction for the whole list: a schedule's day menu and its seven boxes change
    // together, and a run cannot meet the new menu with old ticks.
    StoreDatabase::Transaction transaction(store.database());
    for (const auto& [name, text] : values)
        store.writeString(QString(), name, text);
    transaction.commit();
    store.release();
}

// Settles nothing, and needs no rule for the name, as the caller brings the default.
QString SettingsRepository::read(const QString& name, const QString& defaultText) {
    SettingsStore store(SysKeyPath);
    const QString text = store.readString(QString(), name, defaultText);
    store.release();
    return text;
}

// Throws std::logic_error for a name without a rule, even if the store has a value for it, since
// the default is looked up first.
QString SettingsRepository::read(const QString& name) {
    return read(name, settingDefault(name));
}

} // namespace cfgvault

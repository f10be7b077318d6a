#include "model/SettingsRepository.h"

#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"

#include <QDir>

namespace cfgvault {

namespace {

void readSchedule(SettingsStore& store, const QString& prefix, ScheduleSettings& schedule) {
    using namespace SettingNames;
    auto read = [&](const QString& name, const QString& defaultText) {
        return store.ReadString(QString(), prefix + name, defaultText);
    };
    schedule.hours = read(Hours, schedule.hours);
    schedule.minutes = read(Minutes, schedule.minutes);
    for (size_t d = 0; d < Days.size(); ++d)
        schedule.days[d] = read(Days[d], schedule.days[d]);
    schedule.dayMode = read(DayMode, schedule.dayMode);
    schedule.scheduling = read(Scheduling, schedule.scheduling);
}

} // namespace

Settings SettingsRepository::load() {
    using namespace SettingNames;
    SettingsStore store(SysKeyPath);
    auto read = [&](const QString& name, const QString& defaultText) {
        return store.ReadString(QString(), name, defaultText);
    };
    Settings settings;
    readSchedule(store, BackupPrefix, settings.backup);
    readSchedule(store, RebootPrefix, settings.reboot);
    settings.logging = read(Logging, settings.logging);
    settings.startWithSession = read(StartWithSession, settings.startWithSession);
    settings.startMinimized = read(StartMinimized, settings.startMinimized);
    settings.backupRetries = read(BackupRetries, settings.backupRetries);
    settings.rebootRetries = read(RebootRetries, settings.rebootRetries);
    settings.hostsAtOnce = read(HostsAtOnce, settings.hostsAtOnce);
    settings.history = read(History, settings.history);
    settings.keepDays = read(KeepDays, settings.keepDays);
    settings.attemptDeadline = read(AttemptDeadline, settings.attemptDeadline);
    settings.proxy = read(Proxy, settings.proxy);
    settings.storePath = read(StorePath, QDir::currentPath());
    store.release();
    return settings;
}

void SettingsRepository::write(const QString& name, const QString& text) {
    SettingsStore store(SysKeyPath);
    store.WriteString(QString(), name, text);
    store.release();
}

void SettingsRepository::write(const StoredSettings& values) {
    SettingsStore store(SysKeyPath);
    StoreDatabase::Transaction transaction(store.database());
    for (const auto& [name, text] : values)
        store.WriteString(QString(), name, text);
    transaction.commit();
    store.release();
}

QString SettingsRepository::read(const QString& name, const QString& defaultText) {
    SettingsStore store(SysKeyPath);
    const QString text = store.ReadString(QString(), name, defaultText);
    store.release();
    return text;
}

} // namespace cfgvault

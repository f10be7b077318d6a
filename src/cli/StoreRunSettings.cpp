/*
 * Holds one reading of the stored settings and answers a run's questions from it. Only read() goes
 * to the store; most getters convert the kept texts when asked.
 */
#include "cli/StoreRunSettings.h"

#include "model/SettingRules.h"
#include "model/SettingsRepository.h"
#include "store/WholeNumber.h"

namespace cfgvault {

StoreRunSettings StoreRunSettings::read() {
    StoreRunSettings settings;
    settings.m_settings = SettingsRepository::load();
    // Converted here rather than in the getter, so that an unusable text throws before the run
    // starts.
    settings.m_logging = strToInt(settings.m_settings.logging) == 1;
    return settings;
}

bool StoreRunSettings::keepHistory() const {
    // An empty optional never equals 1, so a text that is no number means off, not an error.
    return parseWholeNumber(m_settings.history) == 1;
}

bool StoreRunSettings::changeNotices() const {
    return parseWholeNumber(m_settings.notifyChanges) == 1;
}

int StoreRunSettings::keepDays() const {
    return int(settingRuleStoring(SettingNames::KeepDays).usableNumber(m_settings.keepDays));
}

DateTimeFormats StoreRunSettings::timeFormats() const {
    return DateTimeFormats{.date = m_settings.dateFormat, .time = m_settings.timeFormat}.usable();
}

QString StoreRunSettings::retryLimitText(RunKind kind) const {
    return kind == RunKind::Backup ? m_settings.backupRetries : m_settings.rebootRetries;
}

} // namespace cfgvault

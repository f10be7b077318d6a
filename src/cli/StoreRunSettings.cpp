#include "cli/StoreRunSettings.h"

#include "model/SettingsRepository.h"
#include "store/WholeNumber.h"

namespace cfgvault {

StoreRunSettings StoreRunSettings::read() {
    StoreRunSettings settings;
    settings.m_settings = SettingsRepository::load();
    settings.m_logging = StrToInt(settings.m_settings.logging) == 1;
    return settings;
}

QString StoreRunSettings::retryLimitText(RunKind kind) const {
    return kind == RunKind::Backup ? m_settings.backupRetries : m_settings.rebootRetries;
}

} // namespace cfgvault

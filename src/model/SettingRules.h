#pragma once

#include "model/Settings.h"
#include "model/SettingsRepository.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace cfgvault {

// The forms a setting's value takes outside the window.
enum class SettingForm {
    Folder, // an existing folder, stored as its absolute path
    OnOff,  // "on" or "off" for a box, stored "1" or "0"
    Days,   // "every-day" or weekdays "mon,wed": a schedule's day menu and weekday boxes
    Time,   // "HH:MM": a schedule's hour and minute lists
    Number, // a whole number in a range
    Proxy,  // "system", "none" or a proxy's URL (ProxySetting)
};

// A setting of the Settings page by the name it has outside the window
// ("backup.time"): the values it takes and the stored values it stands for.
struct SettingRule {
    QString name;
    SettingForm form = SettingForm::OnOff;
    // The stored value; for Days and Time the prefix of the schedule's values, "D" or "R".
    QString storedName;
    qint64 minimum = 0;                           // a Number's range
    std::optional<qint64> maximum = std::nullopt; // none: no upper bound
    // The value as the settings are listed; a stored text that is none of the
    // allowed forms shows as it is stored.
    std::function<QString(const Settings&)> shown;
};

// The range of "attempt-deadline", in seconds: long enough for a slow
// appliance's largest configuration, short enough that a run always ends.
constexpr qint64 MinAttemptDeadlineSeconds = 10;
constexpr qint64 MaxAttemptDeadlineSeconds = 86400;

// Every setting, in the order they are listed.
const QList<SettingRule>& settingRules();

// The setting of that name; nullptr when none has it.
const SettingRule* findSettingRule(const QString& name);

// The values a setting takes, in the user's words: "on or off".
QString allowedValues(const SettingRule& rule);

// The stored values that `value` sets, as the settings page writes them; nothing
// when the value is not allowed. A folder must exist; a relative one is taken
// from the current folder.
std::optional<StoredSettings> storedValues(const SettingRule& rule, const QString& value);

} // namespace cfgvault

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
    Folder,      // an existing folder, stored as its absolute path
    OnOff,       // "on" or "off" for a box, stored "1" or "0"
    Days,        // "every-day" or weekdays "mon,wed": a schedule's day menu and weekday boxes
    Time,        // "HH:MM": a schedule's hour and minute lists
    Number,      // a whole number in a range
    Proxy,       // "system", "none" or a proxy's URL (ProxySetting)
    Command,     // a command line for /bin/sh, or empty for none
    Text,        // one line of text (a URL, a file, a name), or empty for none
    DatePattern, // a Qt date pattern (DateTimeFormats), "yyyy-MM-dd"
    TimePattern, // a Qt time pattern, "HH:mm:ss"
    Secrets,     // "keyring" or "store": where the hosts' credentials are kept (HostSecrets)
};

// What a setting does beside storing its values.
enum class SettingEffect {
    None,
    Autostart,        // "1" writes the autostart entry for this program, anything else removes it
    StoreWhenChanged, // stored only when it differs from the stored value
    MoveSecrets,      // every host's credentials move there first, all or nothing
    ProxyPassword,    // the URL is stored without its password, which goes where secrets are kept
    RemoteToken       // a password in the URL is stored as the remote's token, the URL without it
};

// One value below the settings key and the text a missing one reads as.
struct StoredSetting {
    QString name;
    QString defaultText;
};

// A setting of the Settings page by the name it has outside the window
// ("backup.time"): the values it takes, the stored values it stands for with
// their defaults, and what it does beside them. This table is the one place
// that knows them; the window, the commands and the runs ask it.
struct SettingRule {
    QString name;
    SettingForm form = SettingForm::OnOff;
    // The stored value; for Days and Time the prefix of the schedule's values, "D" or "R".
    QString storedName;
    // Every stored value the setting stands for, with its default. The store
    // folder's default is empty: the first start stores the folder it stands for
    // (SettingsRepository::storeFolder).
    QList<StoredSetting> stored;
    qint64 minimum = 0;                           // a Number's range, as the page offers it
    std::optional<qint64> maximum = std::nullopt; // none: no upper bound
    // The numbers a run acts on; a stored number outside them (or no number)
    // counts as the default. Wider than the range offered where older or typed
    // values are still honoured.
    qint64 usableMinimum = 0;
    std::optional<qint64> usableMaximum = std::nullopt;
    SettingEffect effect = SettingEffect::None;
    // The value as the settings are listed; a stored text that is none of the
    // allowed forms shows as it is stored.
    std::function<QString(const Settings&)> shown;

    // The default of a setting of one stored value.
    QString defaultText() const { return stored.value(0).defaultText; }
    // The number a run acts on for the stored text.
    qint64 usableNumber(const QString& text) const;
    // The offered range as list items, "2" to "15".
    QStringList offeredNumbers() const;
};

// The range of "attempt-deadline", in seconds: long enough for a slow
// appliance's largest configuration, short enough that a run always ends.
constexpr qint64 MinAttemptDeadlineSeconds = 10;
constexpr qint64 MaxAttemptDeadlineSeconds = 86400;

// Every setting, in the order they are listed.
const QList<SettingRule>& settingRules();

// The setting of that name; nullptr when none has it.
const SettingRule* findSettingRule(const QString& name);

// The setting that stores the value of that name ("DHours", "Logging"). Throws
// std::logic_error for a name no setting stores: that is a fault of the program.
const SettingRule& settingRuleStoring(const QString& storedName);

// The text a missing stored value reads as; empty for the store folder, which
// the first start stores (SettingsRepository::storeFolder).
QString settingDefault(const QString& storedName);

// The values a setting takes, in the user's words: "on or off".
QString allowedValues(const SettingRule& rule);

// Why the setting does not take `value`, when its form can say more than
// allowedValues() (a pattern without a date field); empty otherwise.
QString refusalReason(const SettingRule& rule, const QString& value);

// The stored values that `value` sets, as the settings page writes them; nothing
// when the value is not allowed. A folder must exist; a relative one is taken
// from the current folder.
std::optional<StoredSettings> storedValues(const SettingRule& rule, const QString& value);

} // namespace cfgvault

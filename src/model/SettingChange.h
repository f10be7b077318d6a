#pragma once

#include "model/SettingRules.h"
#include "model/SettingsRepository.h"

#include <optional>

namespace cfgvault {

// A change of one setting, made the same way by the Settings page and by
// "cfgvault set": what the setting does beside its values (the autostart entry
// follows "start-with-session"; the store folder is stored only when it
// changes), then its stored values in one transaction.
class SettingChange {
public:
    SettingChange(const SettingRule& rule, StoredSettings values);

    // The change that a value in the user's words ("on", "mon,wed") makes; none
    // when the setting does not take it.
    static std::optional<SettingChange> fromValue(const SettingRule& rule, const QString& value);
    // One stored value as a control of the Settings page holds it: a box's "1"
    // or "0", a list's text as typed (the page checks no typed text).
    static SettingChange ofStored(const QString& storedName, const QString& text);
    // A flag as its box holds it: ticked "1", else "0".
    static SettingChange ofFlag(const QString& storedName, bool ticked);

    // The effect first: when it fails (an autostart entry that cannot be
    // written, credentials that cannot all move), the setting stays as it was.
    // What the user should be told beside, mostly nothing: a proxy's password
    // that the keyring did not take.
    QString apply() const;
    // Only the effect, for a load that shows what the store holds: writing it
    // back could only change it (a missing value stored as its default, "01"
    // as "1"), but a stored "Start" still registers the program now running.
    void applyEffect() const;

    const SettingRule& rule() const { return *m_rule; }
    const StoredSettings& values() const { return m_values; }

private:
    bool isStored() const;
    static void saveRemote(const QString& storedName, const QString& url);

    const SettingRule* m_rule;
    StoredSettings m_values;
};

} // namespace cfgvault

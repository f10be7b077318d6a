#include "model/SettingChange.h"

#include "model/HostSecrets.h"
#include "platform/Autostart.h"

#include <QCoreApplication>

#include <stdexcept>

namespace cfgvault {

SettingChange::SettingChange(const SettingRule& rule, StoredSettings values)
    : m_rule(&rule), m_values(std::move(values)) {}

std::optional<SettingChange> SettingChange::fromValue(const SettingRule& rule,
                                                      const QString& value) {
    std::optional<StoredSettings> values = storedValues(rule, value);
    if (!values)
        return std::nullopt;
    return SettingChange(rule, std::move(*values));
}

SettingChange SettingChange::ofStored(const QString& storedName, const QString& text) {
    return SettingChange(settingRuleStoring(storedName), {{storedName, text}});
}

SettingChange SettingChange::ofFlag(const QString& storedName, bool ticked) {
    return ofStored(storedName, ticked ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingChange::apply() const {
    if (m_rule->effect == SettingEffect::StoreWhenChanged && isStored())
        return;
    if (m_rule->effect == SettingEffect::MoveSecrets && !m_values.isEmpty()) {
        // The move stores the setting with the hosts it moved, in one transaction.
        const auto place = m_values.first().second == HostSecrets::KeyringWord
                               ? HostSecrets::Place::Keyring
                               : HostSecrets::Place::Store;
        if (const Result<void> moved = HostSecrets::moveAll(place); !moved)
            throw std::runtime_error(moved.reason().toStdString());
        return;
    }
    applyEffect();
    SettingsRepository::write(m_values);
}

void SettingChange::applyEffect() const {
    if (m_rule->effect != SettingEffect::Autostart || m_values.isEmpty())
        return;
    if (m_values.first().second == QLatin1String("1"))
        Autostart::write(QCoreApplication::applicationFilePath());
    else
        Autostart::remove();
}

// Compared with what is stored, not with the folder a missing value stands for:
// only a stored folder holds for the next start.
bool SettingChange::isStored() const {
    for (const auto& [name, text] : m_values) {
        if (SettingsRepository::read(name, QString()) != text)
            return false;
    }
    return true;
}

} // namespace cfgvault

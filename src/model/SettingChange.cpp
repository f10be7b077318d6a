#include "model/SettingChange.h"

#include "model/HistoryToken.h"
#include "model/HostSecrets.h"
#include "model/ProxyPassword.h"
#include "platform/Autostart.h"
#include "platform/SecretWiping.h"
#include "platform/UrlCredentials.h"

#include <QCoreApplication>
#include <QUrl>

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

QString SettingChange::apply() const {
    if (m_rule->effect == SettingEffect::StoreWhenChanged && isStored())
        return {};
    if (m_rule->effect == SettingEffect::MoveSecrets && !m_values.isEmpty()) {
        // The move stores the setting with the hosts it moved, in one transaction.
        const auto place = m_values.first().second == HostSecrets::KeyringWord
                               ? HostSecrets::Place::Keyring
                               : HostSecrets::Place::Store;
        if (const Result<void> moved = HostSecrets::moveAll(place); !moved)
            throw std::runtime_error(moved.reason().toStdString());
        return {};
    }
    if (m_rule->effect == SettingEffect::ProxyPassword && !m_values.isEmpty())
        return ProxyPassword::save(m_values.first().second);
    if (m_rule->effect == SettingEffect::RemoteToken && !m_values.isEmpty()) {
        saveRemote(m_values.first().first, m_values.first().second);
        return {};
    }
    applyEffect();
    SettingsRepository::write(m_values);
    return {};
}

void SettingChange::applyEffect() const {
    if (m_rule->effect != SettingEffect::Autostart || m_values.isEmpty())
        return;
    if (m_values.first().second == QLatin1String("1"))
        Autostart::write(QCoreApplication::applicationFilePath());
    else
        Autostart::remove();
}

// A URL with a user and a password keeps neither: the user becomes the
// remote's user, and the password its token, kept where secrets are, so that
// no password typed into a URL is stored in the clear. (The user leaves the URL
// too: libgit2 would otherwise try it with an empty password first.) A token
// the keyring does not take leaves the remote as it was.
void SettingChange::saveRemote(const QString& storedName, const QString& url) {
    const QUrl parsed(url);
    QString password = parsed.isValid() ? parsed.password(QUrl::FullyDecoded) : QString();
    if (password.isEmpty()) {
        SettingsRepository::write(storedName, url);
        return;
    }
    QByteArray token = password.toUtf8();
    wipeSecret(password);
    const StoredSettings before{
        {storedName, SettingsRepository::read(storedName, QString())},
        {SettingNames::HistoryRemoteUser,
         SettingsRepository::read(SettingNames::HistoryRemoteUser, QString())}};
    SettingsRepository::write(
        {{storedName, urlWithoutCredentials(url)},
         {SettingNames::HistoryRemoteUser, parsed.userName(QUrl::FullyDecoded)}});
    const Result<void> kept = HistoryToken::save(token);
    wipeSecret(token);
    if (!kept) {
        SettingsRepository::write(before);
        throw std::runtime_error(kept.reason().toStdString());
    }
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

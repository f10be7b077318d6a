#include "runs/HistoryPusher.h"

#include "history/HistoryRepository.h"
#include "log/ActivityLog.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"
#include "runs/RunSettingsSource.h"
#include "store/CredentialTransform.h"

namespace cfgvault {

void HistoryPusher::runStarted(RunKind kind, int) {
    m_kind = kind;
}

void HistoryPusher::runFinished(RunKind, const RunSummary&) {
    if (m_kind != RunKind::Backup || !m_settings.keepHistory())
        return;
    const QString remote = storedRemote();
    if (remote.isEmpty() || !HistoryRepository::existsIn(m_settings.storePath()))
        return;
    RemoteAccess access = storedAccess();
    const PushResult pushed = pushHistory(m_settings.storePath(), remote, access);
    access.token.fill('\0');
    if (pushed.ok())
        return;
    if (m_settings.loggingEnabled()) {
        appendLogLine(logEntryLine(QStringLiteral("[Wrn] History not pushed: ") + pushed.reason,
                                   m_settings.timeFormats()),
                      logFilePath(m_settings.storePath()));
    }
    if (m_frontEnd)
        m_frontEnd->historyPushFailed(pushed.reason);
}

QString HistoryPusher::storedRemote() {
    return SettingsRepository::read(SettingNames::HistoryRemote, QString()).trimmed();
}

RemoteAccess HistoryPusher::storedAccess() {
    return {.sshKeyFile = SettingsRepository::read(SettingNames::HistorySshKey, QString()),
            .user = SettingsRepository::read(SettingNames::HistoryRemoteUser, QString()),
            .token = credentialTransform(
                         SettingsRepository::read(SettingNames::HistoryToken, QString()), 0)
                         .toUtf8()};
}

} // namespace cfgvault

/*
 * Sends the store's history to the stored remote when a backup run ends, and reports a push that
 * did not succeed. runFinished checks that there is a remote and a history, then leaves reading
 * the access and pushing to pushStored. The static methods use no state of a run, so they can be
 * called without one.
 */
#include "runs/HistoryPusher.h"

#include "history/HistoryRepository.h"
#include "log/ActivityLog.h"
#include "model/HistoryToken.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"
#include "platform/SecretWiping.h"
#include "platform/UrlCredentials.h"
#include "runs/RunSettingsSource.h"

namespace cfgvault {

void HistoryPusher::runStarted(RunKind kind, int) {
    m_kind = kind;
    // Cleared at the start of runs of every kind, so lastFailure never speaks of an earlier run.
    m_failure.clear();
}

void HistoryPusher::runFinished(RunKind, const RunSummary&) {
    if (m_kind != RunKind::Backup || !m_settings.keepHistory())
        return;
    const QString remote = storedRemote();
    // A missing remote or history is no failure: nothing is logged and m_failure stays empty.
    if (remote.isEmpty() || !HistoryRepository::existsIn(m_settings.storePath()))
        return;
    const PushResult pushed = pushStored(m_settings.storePath(), remote);
    if (pushed.ok())
        return;
    m_failure = pushed.reason;
    if (m_settings.loggingEnabled()) {
        appendLogLine(logEntryLine(QStringLiteral("[Wrn] History not pushed: ") + pushed.reason,
                                   m_settings.timeFormats()),
                      logFilePath(m_settings.storePath()));
    }
    if (m_frontEnd)
        m_frontEnd->historyPushFailed(pushed.reason);
}

PushResult HistoryPusher::pushStored(const QString& storeFolder, const QString& remote) {
    Result<RemoteAccess> access = storedAccess();
    // The reason ends up in the log and at the front end, so the remote is named without its
    // password.
    if (!access) {
        return {.outcome = PushResult::Outcome::Failed,
                .reason =
                    QStringLiteral("%1: %2").arg(urlWithoutPassword(remote), access.reason())};
    }
    // Not const, because the token is wiped once the push has returned.
    RemoteAccess used = std::move(access).value();
    const PushResult pushed = pushHistory(storeFolder, remote, used);
    wipeSecret(used.token);
    return pushed;
}

QString HistoryPusher::storedRemote() {
    // Trimming makes a remote of spaces alone count as none.
    return SettingsRepository::read(SettingNames::HistoryRemote, QString()).trimmed();
}

Result<RemoteAccess> HistoryPusher::storedAccess() {
    Result<QByteArray> token = HistoryToken::read();
    if (!token)
        return Failure{token.reason()};
    return RemoteAccess{
        .sshKeyFile = SettingsRepository::read(SettingNames::HistorySshKey, QString()),
        .knownHostsFile = {},
        .user = SettingsRepository::read(SettingNames::HistoryRemoteUser, QString()),
        .token = std::move(token).value()};
}

} // namespace cfgvault

/*
 * Remembers how each host of a run ended and, once the run is over, starts the user's commands for
 * failures, changes and the run itself. hostCompleted sorts the outcomes into two collections;
 * runFinished goes through them, taking the changes from the HistoryKeeper's last commit, which
 * must therefore be made before. Each command passes through runHook, which builds its environment
 * from a list of facts, waits for it to end and logs the result. The cancel flag is looked at
 * before each one.
 */
#include "runs/HookRunner.h"

#include "device/DeviceKinds.h"
#include "log/ActivityLog.h"
#include "model/HostFieldRules.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"
#include "runs/HistoryKeeper.h"
#include "runs/RunSettingsSource.h"

namespace cfgvault {

namespace {

const QString VariablePrefix = QStringLiteral("CFGVAULT_");
// Where a hook's own `cfgvault diff` finds this store.
const QString HomeVariable = QStringLiteral("CFGVAULT_HOME");

// Every fact a hook may be told, empty where its event has none, so that a
// script run with `set -u` reads them all.
const QStringList FactNames = {
    QStringLiteral("CFGVAULT_EVENT"),   QStringLiteral("CFGVAULT_RUN"),
    QStringLiteral("CFGVAULT_ALIAS"),   QStringLiteral("CFGVAULT_HOST"),
    QStringLiteral("CFGVAULT_KIND"),    QStringLiteral("CFGVAULT_REASON"),
    QStringLiteral("CFGVAULT_FILE"),    QStringLiteral("CFGVAULT_VERSION"),
    QStringLiteral("CFGVAULT_ADDED"),   QStringLiteral("CFGVAULT_REMOVED"),
    QStringLiteral("CFGVAULT_FAILED"),  QStringLiteral("CFGVAULT_HOSTS"),
    QStringLiteral("CFGVAULT_CHANGED"),
};

// A count the history could not make (a version too large to compare) is no number.
QString lineCount(int count) {
    // 0 gives "0" and -1 gives an empty text, so a hook can tell "no lines" from "not known".
    return count < 0 ? QString() : QString::number(count);
}

QString seconds(std::chrono::milliseconds time) {
    // Fractions are kept: 1500 ms gives "1.5", 60000 ms gives "60".
    return QString::number(double(time.count()) / 1000.0);
}

} // namespace

HookRunner::Commands HookRunner::storedCommands() {
    try {
        // The values fill Commands by position, so their order must stay that of its fields:
        // failure, change, run.
        return {SettingsRepository::read(SettingNames::HookFailure),
                SettingsRepository::read(SettingNames::HookChange),
                SettingsRepository::read(SettingNames::HookRun)};
    } catch (const std::exception&) {
        // One setting that throws turns off all three hooks for this run, not only its own.
        return {}; // a value that is no text runs nothing
    }
}

void HookRunner::runStarted(RunKind kind, int) {
    m_kind = kind;
    // Read once per run: a command edited while the run is under way takes effect with the next
    // one.
    m_commands = storedCommands();
    m_failed.clear();
    m_succeeded.clear();
}

void HookRunner::hostCompleted(const HostOutcome& outcome) {
    if (!outcome.succeeded) {
        m_failed << outcome;
        return;
    }
    HostOutcome kept = outcome;
    kept.configuration.clear(); // a hook is told of the file; the bytes are the history's
    // Keyed by Alias because the commit names its changed hosts that way; a second outcome for the
    // same Alias replaces the first.
    m_succeeded.insert(outcome.host.alias, kept);
}

// Hooks run one after another and each blocks until it ends, so this call lasts as long as all of
// them together. With the default limit of 60 s, three failed hosts can hold it for 180 s before
// the change hooks begin.
void HookRunner::runFinished(RunKind, const RunSummary& summary) {
    if (summary.cancelled || cancelled())
        return;
    runFailureHooks();
    runChangeHooks();
    runRunHook(summary);
}

void HookRunner::runFailureHooks() {
    if (m_commands.failure.isEmpty())
        return;
    // as_const keeps the loop from detaching, and so copying, the shared Qt list.
    for (const HostOutcome& outcome : std::as_const(m_failed)) {
        Facts facts = hostFacts(QStringLiteral("failure"), outcome.host);
        // A download that could not be filed is told by fileFailure, which goes before failure
        // when both are set.
        facts << std::pair(QStringLiteral("CFGVAULT_REASON"),
                           outcome.fileFailure.isEmpty() ? outcome.failure : outcome.fileFailure);
        runHook(m_commands.failure, QStringLiteral("Hook failure (%1)").arg(outcome.host.alias),
                facts);
    }
}

void HookRunner::runChangeHooks() {
    const HistoryCommit& commit = m_history.lastCommit();
    if (m_commands.change.isEmpty())
        return;
    for (const QString& alias : commit.changedAliases) {
        // value() gives an empty outcome for an Alias that is not in the hash, so the facts taken
        // from it may be blank.
        const HostOutcome outcome = m_succeeded.value(alias);
        const HistoryVersion version = commit.newVersions.value(alias);
        Facts facts = hostFacts(QStringLiteral("change"), outcome.host);
        // CFGVAULT_ALIAS is already in the list from hostFacts. The facts are inserted in order,
        // so this later one wins and the hook gets the Alias as the commit spells it.
        facts << std::pair(QStringLiteral("CFGVAULT_ALIAS"), alias)
              << std::pair(QStringLiteral("CFGVAULT_FILE"), outcome.backupFile)
              << std::pair(QStringLiteral("CFGVAULT_VERSION"), commit.commitId)
              << std::pair(QStringLiteral("CFGVAULT_ADDED"), lineCount(version.addedLines))
              << std::pair(QStringLiteral("CFGVAULT_REMOVED"), lineCount(version.removedLines));
        runHook(m_commands.change, QStringLiteral("Hook change (%1)").arg(alias), facts);
    }
}

void HookRunner::runRunHook(const RunSummary& summary) {
    if (m_commands.run.isEmpty())
        return;
    // No host belongs to this event, so CFGVAULT_ALIAS, CFGVAULT_HOST and the other facts not
    // listed here reach the hook empty.
    const Facts facts{
        {QStringLiteral("CFGVAULT_EVENT"), QStringLiteral("run")},
        {QStringLiteral("CFGVAULT_RUN"), runName(m_kind)},
        {QStringLiteral("CFGVAULT_FAILED"), QString::number(m_failed.size())},
        {QStringLiteral("CFGVAULT_HOSTS"), QString::number(summary.hosts)},
        {QStringLiteral("CFGVAULT_CHANGED"),
         QString::number(m_history.lastCommit().changedAliases.size())},
        {QStringLiteral("CFGVAULT_VERSION"), m_history.lastCommit().commitId},
    };
    runHook(m_commands.run, QStringLiteral("Hook run"), facts);
}

HookRunner::Facts HookRunner::hostFacts(const QString& event, const Host& host) const {
    // The address without any user a "user@host" cell may carry.
    return {{QStringLiteral("CFGVAULT_EVENT"), event},
            {QStringLiteral("CFGVAULT_RUN"), runName(m_kind)},
            {QStringLiteral("CFGVAULT_ALIAS"), host.alias},
            {QStringLiteral("CFGVAULT_HOST"), shownAddress(host.host)},
            {QStringLiteral("CFGVAULT_KIND"), DeviceKinds::of(host.kind).optionWord()}};
}

void HookRunner::runHook(const QString& command, const QString& title, const Facts& facts) {
    // Asked again for each hook: if a cancel comes during the second of three failure hooks, that
    // one is killed, and neither the third nor any change or run hook starts.
    if (cancelled())
        return;
    const HookResult result = HookProcess::run({.command = command,
                                                .environment = environment(facts),
                                                .folder = m_settings.storePath(),
                                                .timeLimit = m_timeLimit,
                                                .cancelled = m_cancelled});
    logResult(title, result);
}

// Ours are dropped, so that nothing a secret may one day travel in reaches a
// hook by inheritance; the hook is told only what it is given here.
QProcessEnvironment HookRunner::environment(const Facts& facts) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries inside the loop does not disturb it.
    for (const QString& name : environment.keys()) {
        if (name.startsWith(VariablePrefix) && name != HomeVariable)
            environment.remove(name);
    }
    // Must come after the removal and before the facts: each name is first set empty, then
    // overwritten where the event has a value. A failure hook thus sees CFGVAULT_REASON filled and
    // CFGVAULT_FILE empty.
    for (const QString& name : FactNames)
        environment.insert(name, QString());
    for (const auto& [name, value] : facts)
        environment.insert(name, value);
    return environment;
}

// The meaning of `status` depends on `end`: an exit code after Exited, a signal number after
// Signalled. The other cases do not use it.
void HookRunner::logResult(const QString& title, const HookResult& result) const {
    switch (result.end) {
    case HookResult::End::Exited:
        // Any exit status but 0 counts as an error, so a script that ends with 1 gives an "[Err]"
        // line.
        log((result.status == 0 ? QStringLiteral("[Inf] ") : QStringLiteral("[Err] ")) + title +
            QStringLiteral(": exit status %1").arg(result.status));
        break;
    case HookResult::End::Signalled:
        log(QStringLiteral("[Err] ") + title +
            QStringLiteral(": ended by signal %1").arg(result.status));
        break;
    case HookResult::End::TimedOut:
        // The time shown is the limit that was set, not a measured one.
        log(QStringLiteral("[Err] ") + title +
            QStringLiteral(": killed after %1 s").arg(seconds(m_timeLimit)));
        break;
    case HookResult::End::Cancelled:
        log(QStringLiteral("[Inf] ") + title + QStringLiteral(": killed, the run was cancelled"));
        break;
    case HookResult::End::NotStarted:
        log(QStringLiteral("[Err] ") + title + QStringLiteral(": could not start: ") +
            result.error);
        break;
    }
    // Logged after the line on how the hook ended, and as "[Inf]" even when it failed. A hook that
    // never started has no lines.
    for (const QString& line : result.firstLines)
        log(QStringLiteral("[Inf] ") + title + QStringLiteral(" wrote: ") + line);
}

void HookRunner::log(const QString& message) const {
    if (m_settings.loggingEnabled())
        appendLogLine(logEntryLine(message, m_settings.timeFormats()),
                      logFilePath(m_settings.storePath()));
}

bool HookRunner::cancelled() const {
    // Without a flag the run counts as not cancelled.
    return m_cancelled && m_cancelled->load();
}

} // namespace cfgvault

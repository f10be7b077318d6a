#include "cli/RunCommand.h"

#include "cli/CommandError.h"
#include "cli/CommandRunSink.h"
#include "cli/Console.h"
#include "cli/RunNoticeSender.h"
#include "cli/StoreRunSettings.h"
#include "cli/WaitOption.h"
#include "history/HistoryError.h"
#include "history/HistoryRepository.h"
#include "model/HostRepository.h"
#include "model/SettingRules.h"
#include "platform/RunLock.h"
#include "platform/StopSignals.h"
#include "runs/DeviceRun.h"
#include "runs/RunSinks.h"
#include "store/StoreText.h"
#include "store/WholeNumber.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSet>

#include <chrono>

namespace cfgvault {

namespace {

const QString JobsOption = QStringLiteral("jobs");
const QString DiffOption = QStringLiteral("diff");
const QString YesOption = QStringLiteral("yes");

// Hosts at once: --jobs, else the setting "Hosts at once" (one host at a time
// when it is no number of its range).
int hostsAtOnce(const QCommandLineParser& parser, const QString& setting) {
    const SettingRule& rule = settingRuleStoring(SettingNames::HostsAtOnce);
    if (!parser.isSet(JobsOption))
        return int(rule.usableNumber(setting));
    const QString text = parser.value(JobsOption);
    const std::optional<qint64> n = parseWholeNumber(text);
    if (!n || *n < rule.minimum || *n > *rule.maximum)
        throw CommandError(QStringLiteral("--jobs takes a number from %1 to %2, not '%3'")
                               .arg(rule.minimum)
                               .arg(*rule.maximum)
                               .arg(text));
    return int(*n);
}

QString jobsHelp() {
    const SettingRule& rule = settingRuleStoring(SettingNames::HostsAtOnce);
    return QStringLiteral("Work on up to <n> hosts at once, %1 to %2 (default: the %3 setting).")
        .arg(rule.minimum)
        .arg(*rule.maximum)
        .arg(rule.name);
}

// "--diff": the unified diff of every host whose configuration this run changed,
// after the result lines, so that cron's mail tells what changed.
void printChanges(const HistoryCommit& commit, const QString& storePath, Console& console) {
    if (commit.isEmpty())
        return;
    try {
        HistoryRepository history(storePath);
        for (const QString& alias : commit.changedAliases) {
            const std::optional<HistoryDiff> change = history.changeIn(alias, commit.commitId);
            if (change && !change->tooLarge.isEmpty())
                console.print(alias + QStringLiteral(": ") + change->tooLarge + QLatin1Char('\n'));
            else if (change)
                console.print(QString::fromUtf8(change->text));
        }
    } catch (const HistoryError& e) {
        console.printError(QStringLiteral("cfgvault: history: ") + QString::fromUtf8(e.what()) +
                               QLatin1Char('\n'),
                           Console::Priority::Error);
    }
}

// The command ends at once, so its notice offers no action to serve; a click
// on it opens the program by its desktop entry.
void sendNotice(const RunNotice& notice, Console& console) {
    RunNoticeSender sender(RunNoticeSender::Actions::None);
    const Result<void> sent = sender.send(notice);
    if (!sent) {
        console.printError(QStringLiteral("cfgvault: the desktop notice was not shown: ") +
                               sent.reason() + QLatin1Char('\n'),
                           Console::Priority::Warning);
    }
}

QStringList withoutRepeats(const QStringList& aliases) {
    QStringList unique;
    QSet<QString> seen;
    for (const QString& alias : aliases) {
        if (!seen.contains(foldName(alias))) {
            seen.insert(foldName(alias));
            unique << alias;
        }
    }
    return unique;
}

// The hosts the run takes: over all hosts the run's own selection; named hosts
// whatever their switches, in the order given. A name matches a stored Alias
// without regard to case; a name that matches none is a usage error.
QList<Host> hostsToRun(RunKind kind, const QStringList& aliases) {
    if (aliases.isEmpty())
        return DeviceRun::selected(kind, HostRepository::load());
    QList<Host> hosts;
    for (const QString& alias : aliases) {
        const std::optional<Host> host = HostRepository::find(alias);
        if (!host)
            throw CommandError(QStringLiteral("no host is named '%1'").arg(alias));
        hosts += DeviceRun::targeted(*host);
    }
    return hosts;
}

} // namespace

QString RunCommand::name() const {
    return runName(m_kind);
}

QString RunCommand::summary() const {
    return m_kind == RunKind::Backup
               ? QStringLiteral("Download the configuration of every enabled host, or of the "
                                "named hosts.")
               : QStringLiteral("Reboot every host marked for it, or the named hosts.");
}

QString RunCommand::description() const {
    const QString common = QStringLiteral(
        "Prints one line per host, tab-separated: alias, host, then \"ok\"%1 or\n"
        "\"failed\" and why the last attempt failed. Failed attempts are retried up to\n"
        "the %2 retries setting. With logging enabled, the run appends the same log\n"
        "lines and separator as a run started from the window. On a terminal, a\n"
        "progress line shows on standard error.\n"
        "\n"
        "Only one run at a time: while the window or another command runs one, the\n"
        "command waits up to --wait seconds and then ends with exit status 2.\n"
        "\n"
        "With --jobs (or the hosts-at-once setting) above 1 the run works on several\n"
        "hosts at once; the result and log lines still come in the order of the hosts.\n"
        "Ctrl+C (SIGINT) or SIGTERM cancels the run: the attempts in progress are\n"
        "aborted, no further host is started, and the command ends with exit status\n"
        "130 or 143.%3");
    if (m_kind == RunKind::Backup) {
        return QStringLiteral(
                   "Downloads the configuration of every host whose Status is not OFF, or of\n"
                   "the named hosts whatever their Status, into\n"
                   "<store folder>/<Alias>/config-<host>-<date>.xml.\n\n") +
               common.arg(QStringLiteral(" and the file written"), QStringLiteral("download"),
                          QStringLiteral(
                              "\n\n"
                              "An answer is kept only when it is a whole configuration, and a\n"
                              "file that cannot be written fails its host alone. The exit status\n"
                              "is 1 when a host failed, and 3 when the history could not keep the\n"
                              "run's versions (the reason is on standard error), whether or not a\n"
                              "host failed too."));
    }
    return QStringLiteral(
               "Reboots every host whose Status is not OFF and that is marked for reboot,\n"
               "or the named hosts whatever their switches. Asks first on a terminal;\n"
               "elsewhere it needs --yes.\n\n") +
           common.arg(QString(), QStringLiteral("reboot"),
                      QStringLiteral("\n\nThe exit status is 1 when a host failed."));
}

QList<QCommandLineOption> RunCommand::options() const {
    QList<QCommandLineOption> options{
        WaitOption::option(), QCommandLineOption(JobsOption, jobsHelp(), QStringLiteral("n"))};
    if (m_kind == RunKind::Reboot)
        options << QCommandLineOption(YesOption, QStringLiteral("Reboot without asking."));
    else
        options << QCommandLineOption(DiffOption,
                                      QStringLiteral("After the result lines, print what changed "
                                                     "in each host's configuration."));
    return options;
}

QList<CommandArgument> RunCommand::arguments() const {
    return {CommandArgument{QStringLiteral("ALIAS"),
                            QStringLiteral("A host to take; without any, the run takes all."),
                            QStringLiteral("[ALIAS...]")}};
}

int RunCommand::run(const QCommandLineParser& parser, Console& console) const {
    const std::chrono::milliseconds wait = WaitOption::waitTime(parser);
    const QStringList aliases = withoutRepeats(parser.positionalArguments());
    hostsToRun(m_kind, aliases); // a name that is no host ends it before anything happens
    if (!confirmed(parser, aliases, console))
        return ExitDone;

    RunLock lock;
    if (!lock.acquire(wait))
        throw CommandError(QStringLiteral("another run is in progress"));
    // Read once the lock is held: a run that waited sees what the other one left.
    StoreRunSettings settings = StoreRunSettings::read();
    // Started by a timer or cron, with no terminal to answer on: nobody sees
    // the result lines, so a failure leaves a notice on the desktop.
    settings.setFailuresUnwatched(!console.inputIsTerminal() && !console.outputIsTerminal());
    const QList<Host> hosts = hostsToRun(m_kind, aliases);
    if (!QFileInfo(settings.storePath()).isDir()) {
        throw CommandError(
            QStringLiteral("the store folder '%1' does not exist").arg(settings.storePath()));
    }
    const int atOnce = hostsAtOnce(parser, settings.hostsAtOnce());
    CommandRunSink results(console, console.errorIsTerminal(), atOnce);
    // Ctrl+C or a systemd stop cancels the run as the window's Cancel does.
    StopSignals::watch();
    RunSinks sinks(settings, results, &StopSignals::stopRequested());
    DeviceRun run(settings, sinks.events(), {}, &StopSignals::stopRequested());
    run.run(m_kind, hosts, atOnce);
    // Only a backup has --diff: asking a reboot's parser about it makes Qt complain.
    if (m_kind == RunKind::Backup && parser.isSet(DiffOption))
        printChanges(sinks.history().lastCommit(), settings.storePath(), console);
    if (sinks.notice())
        sendNotice(*sinks.notice(), console);
    if (StopSignals::stopRequested())
        return StopSignals::exitStatus();
    // A broken history outweighs a failed host: it fails every run to come.
    if (results.historyFailed())
        return ExitHistoryFailed;
    return results.failedHosts() > 0 ? ExitHostFailed : ExitDone;
}

bool RunCommand::confirmed(const QCommandLineParser& parser, const QStringList& aliases,
                           Console& console) const {
    if (m_kind != RunKind::Reboot || parser.isSet(YesOption))
        return true;
    if (!console.inputIsTerminal())
        throw CommandError(QStringLiteral("reboot asks first: give --yes when not on a terminal"));
    const QString question = aliases.size() == 1
                                 ? QStringLiteral("Do you really want to reboot this host?")
                                 : QStringLiteral("Do you really want to reboot selected hosts?");
    return console.askYes(question + QStringLiteral(" [y/N] "));
}

} // namespace cfgvault

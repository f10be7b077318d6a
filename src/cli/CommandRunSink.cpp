/*
 * Turns the events of a run into console output: host results go to standard output, news of the
 * history and of replaced keys to standard error. The counters and the history flag build up as
 * events arrive, for the caller to read through the getters. Every handler that prints clears the
 * progress display first.
 */
#include "cli/CommandRunSink.h"

#include "cli/Console.h"
#include "device/PublicKeyPin.h"
#include "model/HostFieldRules.h"

#include <QStringList>

namespace cfgvault {

namespace {

// A field of an output line stays on its line and in its column.
QString oneField(QString text) {
    // Characters are swapped one for one, so "a\tb" becomes "a b" and "\r\n" two spaces; a tab
    // left in would shift the fields after it.
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

CommandRunSink::CommandRunSink(Console& console, bool showProgress, int hostsAtOnce)
    : m_console(console), m_progress(console, showProgress), m_hostsAtOnce(hostsAtOnce) {}

void CommandRunSink::runStarted(RunKind, int hosts) {
    m_hosts = hosts;
}

void CommandRunSink::attemptStarted(const Host& host, int attempt, const QString&) {
    // With several hosts at work, "finished + 1" would not single out a host, so progress() takes
    // over then. With 2 of 5 finished this shows 3, and a retry keeps that number, since only
    // hostFinished moves it.
    if (m_hostsAtOnce == 1)
        m_progress.show(m_finished + 1, m_hosts, host.alias, attempt);
}

void CommandRunSink::progress(int hostsDone, int hosts, const QStringList& working) {
    if (m_hostsAtOnce > 1)
        m_progress.show(hostsDone, hosts, working);
}

void CommandRunSink::hostFinished(const HostOutcome& outcome) {
    ++m_finished;
    if (!outcome.succeeded)
        ++m_failed;
    m_progress.clear();
    m_console.printLine(outcomeLine(outcome),
                        outcome.succeeded ? Console::Priority::Info : Console::Priority::Error);
}

void CommandRunSink::historyLockRemoved(const QString& path) {
    m_progress.clear();
    m_console.printError(
        QStringLiteral(
            "cfgvault: history: removed the lock '%1' that a run cut short left behind\n")
            .arg(path),
        Console::Priority::Warning);
}

void CommandRunSink::historyFailed(const QString& reason) {
    // Only this event sets the flag; a removed lock or a failed push leaves it alone.
    m_historyFailed = true;
    m_progress.clear();
    m_console.printError(QStringLiteral("cfgvault: history: ") + reason + QLatin1Char('\n'),
                         Console::Priority::Error);
}

void CommandRunSink::historyPushFailed(const QString& reason) {
    m_progress.clear();
    m_console.printError(QStringLiteral("cfgvault: history not pushed: ") + reason +
                             QLatin1Char('\n'),
                         Console::Priority::Warning);
}

void CommandRunSink::keyPinned(const Host& host, const QString& pin, bool verified) {
    if (!verified)
        return; // a first pin is what every new host goes through
    m_progress.clear();
    m_console.printError(replacedKeyLine(host, pin) + QLatin1Char('\n'),
                         Console::Priority::Warning);
}

QString CommandRunSink::replacedKeyLine(const Host& host, const QString& pin) {
    // The three-argument arg() fills all places in one pass, so a "%2" inside an alias stays as it
    // is.
    return QStringLiteral("cfgvault: the pinned key of %1 (%2) was replaced by the key %3, "
                          "whose certificate an authority the system trusts vouches for.")
        .arg(oneField(host.alias), oneField(host.host), PublicKeyPin::fingerprint(pin));
}

QString CommandRunSink::outcomeLine(const HostOutcome& outcome) {
    QStringList fields{oneField(outcome.host.alias), oneField(shownAddress(outcome.host.host))};
    // A success without a backup file has three fields, one with a file four; a failure has four
    // even when its reason is empty.
    if (outcome.succeeded) {
        fields << QStringLiteral("ok");
        if (!outcome.backupFile.isEmpty())
            fields << oneField(outcome.backupFile);
    } else {
        fields << QStringLiteral("failed") << oneField(outcome.failure);
    }
    return fields.join(QLatin1Char('\t'));
}

} // namespace cfgvault

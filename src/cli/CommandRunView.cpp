/*
 * Answers a run's questions from the store's settings and reports its hosts on the console. Each
 * attempt updates the progress display; each finished host is counted, then printed as one
 * tab-separated line.
 */
#include "cli/CommandRunView.h"

#include "cli/CommandError.h"
#include "cli/Console.h"
#include "resources/TlsProvisioning.h"

#include <QFileInfo>

namespace cfgvault {

namespace {

// A field of an output line stays on its line and in its column.
QString oneField(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

CommandRunView::CommandRunView(StoreRunSettings settings, Console& console, int hosts,
                               bool showProgress)
    : m_settings(std::move(settings)), m_console(console), m_progress(console, showProgress),
      m_hosts(hosts) {}

void CommandRunView::checkStoreFolder() {
    // A path that names a plain file is refused as well, with the same message.
    if (!QFileInfo(m_settings.storePath).isDir()) {
        throw CommandError(
            QStringLiteral("the store folder '%1' does not exist").arg(m_settings.storePath));
    }
}

void CommandRunView::provisionTlsLibraries() {
    ProvisionTlsLibraries();
}

void CommandRunView::attemptStarting(const QString& alias, int attempt) {
    // The number is that of the host, not of the attempt: it stays at 1 through all retries of the
    // first host, until hostFinished counts it.
    m_progress.show(m_finished + 1, m_hosts, alias, attempt);
}

void CommandRunView::hostFinished(const HostOutcome& outcome) {
    ++m_finished;
    if (!outcome.succeeded)
        ++m_failed;
    // Cleared before printing, so that the host's line does not land behind the progress text.
    m_progress.clear();
    m_console.printLine(outcomeLine(outcome));
}

QString CommandRunView::outcomeLine(const HostOutcome& outcome) {
    QStringList fields{oneField(outcome.alias), oneField(outcome.host)};
    if (outcome.succeeded) {
        fields << QStringLiteral("ok");
        if (!outcome.backupFile.isEmpty())
            fields << oneField(outcome.backupFile);
    } else {
        // The failure text can span lines; flattened by oneField, it stays the fourth field of a
        // single line.
        fields << QStringLiteral("failed") << oneField(outcome.failure);
    }
    return fields.join(QLatin1Char('\t'));
}

} // namespace cfgvault

#include "cli/RunProgress.h"

#include "cli/Console.h"
#include "cli/VisibleControls.h"
#include "platform/Terminal.h"

namespace cfgvault {

namespace {

// Carriage return, then erase to the end of the line.
const QString WipeLine = QStringLiteral("\r\x1b[K");

// The progress goes to standard error; 80 columns when its terminal does not tell.
int terminalColumns() {
    return Terminal::columns(Terminal::Stream::Error).value_or(80);
}

} // namespace

RunProgress::RunProgress(Console& console, bool enabled) : m_console(console), m_enabled(enabled) {}

RunProgress::~RunProgress() {
    clear();
}

QString RunProgress::text(int host, int hosts, const QString& alias, int attempt) {
    return QStringLiteral("host %1 of %2: %3, attempt %4")
        .arg(host)
        .arg(hosts)
        .arg(alias)
        .arg(attempt);
}

QString RunProgress::text(int hostsDone, int hosts, const QStringList& working) {
    QString line = QStringLiteral("%1 of %2 hosts done").arg(hostsDone).arg(hosts);
    if (!working.isEmpty())
        line += QStringLiteral(", working on ") + working.join(QStringLiteral(", "));
    return line;
}

void RunProgress::show(int host, int hosts, const QString& alias, int attempt) {
    showLine(text(host, hosts, alias, attempt));
}

void RunProgress::show(int hostsDone, int hosts, const QStringList& working) {
    showLine(text(hostsDone, hosts, working));
}

void RunProgress::showLine(const QString& line) {
    if (!m_enabled)
        return;
    // A line longer than the terminal would wrap, and the wipe would miss its start.
    m_console.printErrorBytes(
        (WipeLine + visibleControls(line.left(terminalColumns() - 1))).toUtf8());
    m_shown = true;
}

void RunProgress::clear() {
    if (!m_shown)
        return;
    m_console.printErrorBytes(WipeLine.toUtf8());
    m_shown = false;
}

} // namespace cfgvault

#include "cli/RunProgress.h"

#include "cli/Console.h"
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

void RunProgress::show(int host, int hosts, const QString& alias, int attempt) {
    if (!m_enabled)
        return;
    // A line longer than the terminal would wrap, and the wipe would miss its start.
    m_console.printError(WipeLine + text(host, hosts, alias, attempt).left(terminalColumns() - 1));
    m_shown = true;
}

void RunProgress::clear() {
    if (!m_shown)
        return;
    m_console.printError(WipeLine);
    m_shown = false;
}

} // namespace cfgvault

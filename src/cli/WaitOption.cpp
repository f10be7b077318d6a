/*
 * Declares --wait and turns its value into a duration; waitTime() needs a parser that was given
 * option() and has parsed the arguments.
 */
#include "cli/WaitOption.h"

#include "cli/CommandError.h"
#include "store/WholeNumber.h"

#include <optional>

namespace cfgvault::WaitOption {

namespace {

const QString Name = QStringLiteral("wait");

} // namespace

QCommandLineOption option() {
    return QCommandLineOption(
        Name, QStringLiteral("Wait up to <seconds> for another run to end (default 0)."),
        QStringLiteral("seconds"));
}

std::chrono::milliseconds waitTime(const QCommandLineParser& parser) {
    if (!parser.isSet(Name))
        return std::chrono::milliseconds(0);
    const QString text = parser.value(Name);
    const std::optional<qint64> seconds = parseWholeNumber(text);
    // The empty optional is tested before its value is read. A full day, 86400, is accepted; 86401
    // is not.
    if (!seconds || *seconds < 0 || *seconds > 24 * 3600)
        throw CommandError(QStringLiteral("--wait takes a number of seconds, not '%1'").arg(text));
    // Converts to milliseconds without loss: 5 becomes 5000.
    return std::chrono::seconds(*seconds);
}

} // namespace cfgvault::WaitOption

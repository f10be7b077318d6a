// Links the schedule module only, yet writes a log line: an undeclared use.
#include "log/ActivityLog.h"

namespace cfgvault {

void writeWithoutLinkingTheLog() {
    appendLogLine(logSeparatorLine(), QStringLiteral("probe.log"));
}

} // namespace cfgvault

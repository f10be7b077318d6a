#include "history/GitCheck.h"

#include "history/HistoryError.h"

#include <git2.h>

namespace cfgvault::git {

QString lastErrorText() {
    const git_error* error = git_error_last();
    if (error == nullptr || error->message == nullptr || *error->message == '\0')
        return QStringLiteral("unknown error");
    // One log line: libgit2 sometimes ends a reason with a line break.
    QString reason = QString::fromUtf8(error->message).simplified();
    // libgit2 ends a reason with ": " when the system gave it none.
    while (reason.endsWith(QLatin1Char(':')))
        reason.chop(1);
    return reason;
}

void check(int result, const char* what) {
    if (result < 0)
        check(result, QString::fromUtf8(what));
}

void check(int result, const QString& what) {
    if (result < 0)
        throw HistoryError((what + QStringLiteral(": ") + lastErrorText()).toStdString());
}

} // namespace cfgvault::git

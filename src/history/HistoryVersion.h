#pragma once

#include <QDateTime>
#include <QString>

namespace cfgvault {

// One kept version of a host's configuration: the run that recorded it and how
// much it changed against the version before.
struct HistoryVersion {
    QString commitId;   // the run's commit, 40 hexadecimal digits
    QDateTime runTime;  // the run's time, at the offset from UTC it ran at
    qint64 size = 0;    // bytes of the configuration
    bool first = false; // no version came before; every line counts as added
    int addedLines = 0; // -1 with removedLines: a version too large to count in memory
    int removedLines = 0;

    bool linesCounted() const { return addedLines >= 0 && removedLines >= 0; }
    int changedLines() const { return linesCounted() ? addedLines + removedLines : 0; }
    // How the listings name the change: "first", "changed 1 line", "changed N lines"
    // or "changed, too large to count lines".
    QString changeText() const {
        if (first)
            return QStringLiteral("first");
        if (!linesCounted())
            return QStringLiteral("changed, too large to count lines");
        return changedLines() == 1 ? QStringLiteral("changed 1 line")
                                   : QStringLiteral("changed %1 lines").arg(changedLines());
    }
};

} // namespace cfgvault

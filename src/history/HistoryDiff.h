#pragma once

#include <QByteArray>
#include <QString>

namespace cfgvault {

// The differences of one host's configuration between two versions.
struct HistoryDiff {
    QString olderId; // empty when the newer version is the first one
    QString newerId;
    QByteArray text; // a unified diff in git's format; empty when both are the same
    int addedLines = 0;
    int removedLines = 0;
    // Set instead of the text when a version is too large to compare in memory:
    // why, in the user's words, and where git can compare them instead.
    QString tooLarge;
};

} // namespace cfgvault

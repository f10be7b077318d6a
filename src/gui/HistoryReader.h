#pragma once

#include "history/HistoryDiff.h"
#include "history/HistoryVersion.h"

#include <QList>
#include <QString>

namespace cfgvault {

// What the history window reads from the repository, off the window's thread:
// each call opens a repository of its own (one serves one thread), answers with
// what it found or why it could not, and throws nothing. It never creates a
// history that is not there.
class HistoryReader {
public:
    enum class Outcome { Read, NoHistory, Failed };

    struct Listing {
        Outcome outcome = Outcome::Read;
        QList<HistoryVersion> versions; // newest first
        QString error;                  // the reason, when it failed
    };

    struct Comparison {
        quint64 request = 0; // which request of the window it answers
        Outcome outcome = Outcome::Read;
        HistoryDiff diff;
        QString error;
    };

    // The alias's versions, newest first.
    static Listing versions(const QString& storeFolder, const QString& alias);
    // The alias's differences from `olderId` (empty: from nothing) to `newerId`.
    static Comparison compare(quint64 request, const QString& storeFolder, const QString& alias,
                              const QString& olderId, const QString& newerId);
};

} // namespace cfgvault

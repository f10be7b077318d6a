#pragma once

#include "history/HistoryVersion.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace cfgvault {

// What one backup run added to the history.
struct HistoryCommit {
    QString commitId;           // empty when nothing changed and nothing was committed
    QStringList changedAliases; // in the run's host order
    // The new version of each changed alias, by alias: its size and the lines
    // it added and removed, for those who tell of the change.
    QHash<QString, HistoryVersion> newVersions;
    // Hosts left out because their alias cannot name a folder of a git
    // repository ("", "a/b", ".git"): one log line each for the caller.
    QStringList refusedAliases;

    bool isEmpty() const { return changedAliases.isEmpty(); }
};

} // namespace cfgvault

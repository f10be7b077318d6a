#pragma once

#include "history/HistoryCommit.h"
#include "history/HistoryDiff.h"
#include "history/HistoryVersion.h"
#include "history/HostConfiguration.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace cfgvault {

// Every version of every host's configuration, kept in a bare git repository
// "<store folder>/.history" beside the day files: each backup run that changed
// something is one commit holding <alias>/config.xml of the hosts whose bytes
// changed, over the previous commit's tree. Any git tool reads it.
//
// Every failure (a repository that cannot be created, written or read: disk
// full, read-only, damaged) throws HistoryError with a short reason; nothing is
// ever removed to repair it. One object serves one thread at a time.
class HistoryRepository {
public:
    // "<store folder>/.history".
    static QString folderIn(const QString& storeFolder);

    // Whether there is anything at that place yet, a repository or not.
    static bool existsIn(const QString& storeFolder);

    // Opens the repository in `storeFolder`, creating it owner-only when there
    // is none. The store folder itself must exist.
    explicit HistoryRepository(const QString& storeFolder);
    ~HistoryRepository();
    HistoryRepository(const HistoryRepository&) = delete;
    HistoryRepository& operator=(const HistoryRepository&) = delete;

    // Commits, as one commit at `runTime`, the configurations (in host order)
    // whose bytes differ from their last version, and returns their aliases;
    // commits nothing and returns no changed alias when none changed. A host
    // whose alias cannot name a folder of the repository does not stop the
    // others: it is left out and named among the refused aliases.
    HistoryCommit commitRun(const QDateTime& runTime, const QList<HostConfiguration>& downloaded);

    // The versions of <alias>/config.xml, newest first; empty for an unknown alias.
    QList<HistoryVersion> versions(const QString& alias);

    // Versions larger than this are not compared in memory: a diff of two such
    // versions would take many times their size.
    static constexpr qint64 MaxComparedBytes = qint64(32) << 20; // LineCounts' bound

    // The differences of the alias's configuration from version `olderId` to
    // version `newerId` (commit ids, whole or abbreviated; an empty `olderId`
    // compares with no file), with `contextLines` unchanged lines around each change.
    // When either version is larger than MaxComparedBytes, the result holds no
    // text but says so (HistoryDiff::tooLarge).
    HistoryDiff diff(const QString& alias, const QString& olderId, const QString& newerId,
                     int contextLines = 3);

    // What the commit `commitId` changed in the alias's configuration, or
    // nothing when it left it as it was: for a run, whether the host changed.
    std::optional<HistoryDiff> changeIn(const QString& alias, const QString& commitId,
                                        int contextLines = 3);

    // The last change of the alias's configuration, or nothing without versions.
    std::optional<HistoryDiff> latestChange(const QString& alias, int contextLines = 3);

    // The alias's configuration as version `commitId` holds it.
    QByteArray configuration(const QString& alias, const QString& commitId);

private:
    struct State; // libgit2's handles, kept out of the callers' sight
    std::unique_ptr<State> m_state;
};

} // namespace cfgvault

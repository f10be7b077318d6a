#pragma once

#include "history/HistoryCommit.h"
#include "history/HostConfiguration.h"
#include "history/IndexedCommit.h"
#include "history/LineCounts.h"

#include <QDateTime>
#include <QList>

#include <git2.h>

#include <optional>

namespace cfgvault {

// One backup run's commit: the configurations whose bytes differ from their
// last version, written over the tree of HEAD's commit, so that hosts outside
// the run keep their last version.
class RunCommit {
public:
    RunCommit(git_repository* repo, const QDateTime& runTime,
              const QList<HostConfiguration>& downloaded);

    // Commits the changed configurations on top of HEAD and returns what changed;
    // commits nothing when nothing changed. Throws HistoryError.
    // A host whose alias cannot name a folder of the repository is left out and
    // named in the result.
    HistoryCommit commit();

    // The commit as the version index keeps it, once commit() made one.
    const std::optional<IndexedCommit>& indexed() const { return m_indexed; }

    // "Backup 2026-12-16 02:00: fw1, lab changed", the run's local time to the minute.
    static QString message(const QDateTime& runTime, const QStringList& aliases);

private:
    struct Change {
        QString alias;
        QByteArray bytes;
        QString file; // holds the configuration instead of `bytes` when set
        git_oid id{};
        std::optional<git_oid> previous;
    };

    QList<Change> changes(git_tree* headTree) const;
    LineCounts countsOf(const Change& change) const;
    void writeBlobs(QList<Change>& changed);
    git_oid writeTree(git_tree* headTree, const QList<Change>& changed, IndexedCommit& indexed);
    git_oid writeCommit(git_commit* head, const git_oid& tree, const QStringList& aliases);

    git_repository* m_repo;
    QDateTime m_runTime;
    QStringList m_refused; // before m_downloaded, which fills it
    QList<HostConfiguration> m_downloaded;
    std::optional<IndexedCommit> m_indexed;
};

} // namespace cfgvault

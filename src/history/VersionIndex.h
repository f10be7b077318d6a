#pragma once

#include "history/HistoryVersion.h"
#include "history/IndexedCommit.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <git2.h>

namespace cfgvault {

// A cache of every commit's changed configurations, so that listing a host's
// versions reads one small file instead of every commit and tree of the
// history. It lives inside the repository folder as a file git does not know,
// and is only ever a copy: whatever part of it does not chain up to HEAD is
// worked out again from the commits and written back when the file can be
// written. Nothing fails because of it.
class VersionIndex {
public:
    VersionIndex(git_repository* repo, QString path);

    // The versions of `alias` in the first-parent history of `head`, newest first.
    // Throws HistoryError when the repository's objects cannot be read.
    QList<HistoryVersion> versions(const git_oid& head, const QString& alias);

    // Records a commit just made; left to a later listing when the file does not
    // end at the commit's parent.
    void add(const IndexedCommit& commit);

private:
    struct Missing {
        QList<IndexedCommit> commits; // oldest first
        bool fromStart = false;       // the file's last commit is no ancestor of HEAD
    };

    QByteArray readFile() const;
    Missing missingCommits(const git_oid& head, const QByteArray& lastId) const;
    void append(qsizetype validBytes, const QByteArray& blocks) const;
    void rewrite(const QByteArray& content) const;

    git_repository* m_repo;
    QString m_path;
};

} // namespace cfgvault

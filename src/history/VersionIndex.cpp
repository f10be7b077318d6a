/*
 * Serves a host's versions from an index file and keeps that file in step with the commit history.
 * versions() reads the file, walks back from head towards the last indexed commit when they
 * differ, and stores the blocks it had to work out; add() writes a single new commit when it
 * follows directly on the last one. Failures to open or write the index file are not reported,
 * since its content can be worked out again from the commits.
 */
#include "history/VersionIndex.h"

#include "history/CommitVersions.h"
#include "history/GitCheck.h"
#include "history/GitObjects.h"
#include "history/VersionIndexFormat.h"
#include "platform/FileRenaming.h"
#include "platform/FileWriting.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace cfgvault {

namespace {

QByteArray hex(const git_oid& id) {
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof text, &id);
    return QByteArray(text, GIT_OID_HEXSZ);
}

void addVersionsOf(const IndexedCommit& commit, const QByteArray& alias,
                   QList<HistoryVersion>& out) {
    for (const IndexedCommit::Version& version : commit.versions) {
        if (version.alias != alias)
            continue;
        HistoryVersion found;
        found.commitId = QString::fromLatin1(hex(commit.id));
        found.runTime = QDateTime::fromSecsSinceEpoch(commit.time, Qt::OffsetFromUTC,
                                                      commit.offsetMinutes * 60);
        found.size = version.size;
        found.first = version.first;
        found.addedLines = version.addedLines;
        found.removedLines = version.removedLines;
        out.append(found);
    }
}

} // namespace

VersionIndex::VersionIndex(git_repository* repo, QString path)
    : m_repo(repo), m_path(std::move(path)) {}

QList<HistoryVersion> VersionIndex::versions(const git_oid& head, const QString& alias) {
    const QByteArray wanted = alias.toUtf8();
    const QByteArray content = readFile();
    IndexContents contents = VersionIndexFormat::read(content, wanted);
    if (contents.lastId != hex(head)) {
        const Missing missing = missingCommits(head, contents.lastId);
        QByteArray blocks;
        // The walk went back to the first commit without meeting lastId, so missing holds the
        // whole chain; keeping the versions read from the file could list some twice or mix in
        // those of another chain.
        if (missing.fromStart)
            contents.versions.clear();
        for (const IndexedCommit& commit : missing.commits) {
            addVersionsOf(commit, wanted, contents.versions);
            blocks += VersionIndexFormat::block(commit);
        }
        if (missing.fromStart || contents.validBytes == 0)
            rewrite(VersionIndexFormat::header() + blocks);
        else
            append(contents.validBytes, blocks);
    } else if (contents.validBytes < content.size()) {
        // The index already ends at head; appending nothing cuts off the bytes after its valid
        // part.
        append(contents.validBytes, {});
    }
    std::reverse(contents.versions.begin(), contents.versions.end());
    return contents.versions;
}

// A commit that does not follow on the last indexed one is not written, and the file stays as it
// was; a later versions() call whose head differs from lastId fills the gap.
void VersionIndex::add(const IndexedCommit& commit) {
    const QByteArray content = readFile();
    const IndexContents contents = VersionIndexFormat::read(content, {});
    const bool root = git_oid_is_zero(&commit.parent);
    if (contents.validBytes == 0 && root)
        rewrite(VersionIndexFormat::header() + VersionIndexFormat::block(commit));
    else if (contents.validBytes > 0 &&
             contents.lastId == (root ? QByteArray() : hex(commit.parent)))
        append(contents.validBytes, VersionIndexFormat::block(commit));
}

QByteArray VersionIndex::readFile() const {
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

VersionIndex::Missing VersionIndex::missingCommits(const git_oid& head,
                                                   const QByteArray& lastId) const {
    Missing missing;
    git_commit* raw = nullptr;
    git::check(git_commit_lookup(&raw, m_repo, &head), "Cannot read the history");
    git::Commit commit(raw);
    for (;;) {
        // An empty lastId never equals a 40-digit id, so without an indexed commit the walk runs
        // to the first commit.
        if (hex(*git_commit_id(commit.get())) == lastId)
            break;
        missing.commits.append(CommitVersions::describe(m_repo, commit.get()));
        if (git_commit_parentcount(commit.get()) == 0) {
            missing.fromStart = true;
            break;
        }
        git::check(git_commit_parent(&raw, commit.get(), 0), "Cannot read the history");
        commit.reset(raw);
    }
    // Collected newest first, but the blocks have to be written parent before child.
    std::reverse(missing.commits.begin(), missing.commits.end());
    return missing;
}

void VersionIndex::append(qsizetype validBytes, const QByteArray& blocks) const {
    // Without O_CREAT a missing index is not created here, where it would lack its header.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Whatever follows the trusted part is a cut write or a stale copy.
    if (::ftruncate(fd, off_t(validBytes)) == 0 && ::lseek(fd, 0, SEEK_END) >= 0)
        // A cut write is what the next read finds past the trusted part and drops.
        static_cast<void>(writeAll(fd, blocks));
    ::close(fd);
}

void VersionIndex::rewrite(const QByteArray& content) const {
    // The temporary file lies beside the index, so the rename stays within one folder and a reader
    // finds either the old content or the new, not a part.
    QByteArray temporary = QFile::encodeName(m_path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // owner-only
    if (fd < 0)
        return;
    const Result<void> written = writeAll(fd, content);
    // close() comes first in the condition so that the descriptor is closed even when the write
    // failed.
    if (::close(fd) == 0 && written.ok() &&
        renameReplacing(temporary.constData(), QFile::encodeName(m_path).constData()) == 0)
        return;
    ::unlink(temporary.constData());
}

} // namespace cfgvault

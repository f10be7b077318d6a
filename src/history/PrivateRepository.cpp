#include "history/PrivateRepository.h"

#include "history/GitCheck.h"
#include "history/HistoryError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace cfgvault::PrivateRepository {

namespace {

constexpr mode_t FolderMode = 0700;
constexpr mode_t FileMode = 0600;
constexpr mode_t ObjectMode = 0400; // objects never change once written, as with git
// git's own level for loose objects: a run's objects are written at once and
// packed later by git gc, if ever; level 6 costs three times as long here.
constexpr int LooseCompression = 1;
constexpr int LoosePriority = 1; // libgit2's own order: packs are searched first
constexpr int PackPriority = 2;

bool entryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isSymbolicLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

[[noreturn]] void failCreating(const QString& gitDir, const QString& reason) {
    throw HistoryError(
        QStringLiteral("Cannot create the history '%1': %2").arg(gitDir, reason).toStdString());
}

void restrictTree(const QString& root) {
    ::chmod(QFile::encodeName(root).constData(), FolderMode);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        ::chmod(QFile::encodeName(info.filePath()).constData(),
                info.isDir() ? FolderMode : FileMode);
    }
}

void initialise(const QString& folder) {
    git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    options.flags = GIT_REPOSITORY_INIT_BARE | GIT_REPOSITORY_INIT_NO_REINIT;
    options.initial_head = "main";
    git_repository* raw = nullptr;
    const QByteArray path = QFile::encodeName(folder);
    git::check(git_repository_init_ext(&raw, path.constData(), &options),
               "Cannot create the history");
    const git::Repository repo(raw);
    git_config* config = nullptr;
    git::check(git_repository_config(&config, repo.get()), "Cannot create the history");
    const git::Config owned(config);
    // git reads this as "files 0600, folders 0700" for whatever it writes here.
    git::check(git_config_set_string(config, "core.sharedRepository", "0600"),
               "Cannot create the history");
}

void create(const QString& gitDir) {
    const QFileInfo target(gitDir);
    QByteArray temporary =
        QFile::encodeName(target.path() + QLatin1Char('/') + target.fileName()) + "-new.XXXXXX";
    if (::mkdtemp(temporary.data()) == nullptr) // owner-only
        failCreating(gitDir, QString::fromLocal8Bit(std::strerror(errno)));
    const QString folder = QFile::decodeName(temporary);
    try {
        initialise(folder);
        restrictTree(folder);
    } catch (const HistoryError&) {
        QDir(folder).removeRecursively();
        throw;
    }
    if (::rename(temporary.constData(), QFile::encodeName(gitDir).constData()) != 0) {
        const int error = errno;
        QDir(folder).removeRecursively();
        // Another process made it at the same moment: use theirs.
        if (error != EEXIST && error != ENOTEMPTY)
            failCreating(gitDir, QString::fromLocal8Bit(std::strerror(error)));
    }
}

// An object store like libgit2's own, whose new objects and folders are
// owner-only whatever the umask, and flushed to disk before anything refers
// to them.
void useOwnerOnlyObjects(git_repository* repo, const QString& what) {
    const QByteArray objects = QByteArray(git_repository_path(repo)) + "objects";
    git_odb* raw = nullptr;
    git::check(git_odb_new(&raw), what);
    const git::Odb odb(raw);
    git_odb_backend* loose = nullptr;
    git::check(git_odb_backend_loose(&loose, objects.constData(), LooseCompression, 1, FolderMode,
                                     ObjectMode),
               what);
    if (const int result = git_odb_add_backend(odb.get(), loose, LoosePriority); result < 0) {
        loose->free(loose);
        git::check(result, what);
    }
    git_odb_backend* pack = nullptr;
    git::check(git_odb_backend_pack(&pack, objects.constData()), what);
    if (const int result = git_odb_add_backend(odb.get(), pack, PackPriority); result < 0) {
        pack->free(pack);
        git::check(result, what);
    }
    git::check(git_repository_set_odb(repo, odb.get()), what);
}

} // namespace

git::Repository openOrCreate(const QString& gitDir) {
    if (!entryExists(gitDir))
        create(gitDir);
    const QString what = QStringLiteral("Cannot open the history '%1'").arg(gitDir);
    // Whatever it points at lies outside the store folder.
    if (isSymbolicLink(gitDir)) {
        throw HistoryError(
            (what + QStringLiteral(": it is a symbolic link, which is never followed"))
                .toStdString());
    }
    git_repository* raw = nullptr;
    const QByteArray path = QFile::encodeName(gitDir);
    const int result = git_repository_open_ext(
        &raw, path.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH | GIT_REPOSITORY_OPEN_BARE, nullptr);
    if (result == GIT_ENOTFOUND)
        throw HistoryError((what + QStringLiteral(": it is no git repository")).toStdString());
    git::check(result, what);
    git::Repository repo(raw);
    useOwnerOnlyObjects(repo.get(), what);
    return repo;
}

void restrictHeadReference(git_repository* repo) {
    git_reference* raw = nullptr;
    if (git_repository_head(&raw, repo) < 0)
        return;
    const git::Reference head(raw);
    const QByteArray file = QByteArray(git_repository_path(repo)) + git_reference_name(head.get());
    ::chmod(file.constData(), FileMode); // absent when the reference is packed
}

} // namespace cfgvault::PrivateRepository

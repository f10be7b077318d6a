/*
 * Exercises a git-backed history of configurations: runs of aliases and bytes go in through
 * commitRun, and the listing, diff and read-back calls are checked against what went in. Small
 * generated texts whose rules carry their own line numbers let expected diffs, hunk headers and
 * counts be written out by hand, and fixed run times do the same for messages and signatures. The
 * fixture gives each test its own home with a store folder in it, and the repository lives where
 * gitDir() says. Several tests go around the class: they read the repository through libgit2 or
 * the git program, check file modes, or damage files on disk and then open the store with a new
 * HistoryRepository.
 */
#include "history/HistoryRepository.h"
#include "history/HistoryError.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <git2.h>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

constexpr int Lines = 20;

// Builds a local time, so its offset from UTC depends on the machine's zone; expectations derive
// seconds and offset from the same value instead of fixed numbers.
QDateTime at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

// A configuration of Lines lines; `changedLine` (1-based) reads differently.
QByteArray configuration(const QByteArray& name, int changedLine = 0) {
    QByteArray text = "<?xml version=\"1.0\"?>\n";
    for (int line = 2; line < Lines; ++line)
        text += "  <rule>" + name + " " + QByteArray::number(line) +
                (line == changedLine ? " changed" : "") + "</rule>\n";
    return text + "</m0n0wall>\n";
}

// gtest prints a std::string as readable text when a comparison fails, which helps with multi-line
// diffs.
std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

// The lines of a diff that add or remove, without the file headers.
QList<QByteArray> changedLines(const QByteArray& diff) {
    QList<QByteArray> lines;
    // The test on three signs drops the "---" and "+++" file headers. It would also drop a changed
    // line whose own text starts with two such signs, which the generated rules, starting with
    // spaces, do not.
    for (const QByteArray& line : diff.split('\n'))
        if ((line.startsWith('+') && !line.startsWith("+++")) ||
            (line.startsWith('-') && !line.startsWith("---")))
            lines.append(line);
    return lines;
}

// Gives the first hunk header only, or an empty array when the diff has no hunk.
QByteArray hunkHeader(const QByteArray& diff) {
    for (const QByteArray& line : diff.split('\n'))
        if (line.startsWith("@@"))
            return line;
    return {};
}

// gtest builds a new fixture object for each test, so no test sees the m_home of another.
class HistoryTest : public ::testing::Test {
protected:
    // The store folder has to exist before a run is committed; the "no store folder" case further
    // down expects an error without it.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(store())); }

    QString store() const { return m_home.file(QStringLiteral("store")); }
    // Asks the class for the folder, so the tests do not repeat its name.
    QString gitDir() const { return HistoryRepository::folderIn(store()); }

    // Runs the real git on the history; empty when git is not installed.
    QByteArray git(const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // These two variables keep the machine's and the user's git settings out; a setting for
        // diffs or colours could otherwise change the output the tests compare.
        environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("git"),
                      QStringList{QStringLiteral("--git-dir=") + gitDir()} + arguments);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. A failing git is therefore reported with its error text, and the caller still gets
        // whatever was printed.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    TempHome m_home;
};

TEST_F(HistoryTest, KeepsEveryChangedVersionWithItsDiff) {
    HistoryRepository history(store());
    const HistoryCommit first = history.commitRun(
        at(15, 2), {{"fw1", configuration("fw1")}, {"lab", configuration("lab")}});
    const HistoryCommit second = history.commitRun(
        at(16, 2), {{"fw1", configuration("fw1", 10)}, {"lab", configuration("lab")}});
    // fw1 is absent from this run, which must count neither as a change nor as a removal.
    const HistoryCommit third = history.commitRun(at(17, 2), {{"lab", configuration("lab", 3)}});
    EXPECT_EQ(first.changedAliases, QStringList({"fw1", "lab"}));
    EXPECT_EQ(second.changedAliases, QStringList({"fw1"}));
    EXPECT_EQ(third.changedAliases, QStringList({"lab"}));

    // Versions come newest first, and only runs that changed the alias are listed: two for fw1,
    // although there are three commits.
    const QList<HistoryVersion> versions = history.versions("fw1");
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0].commitId, second.commitId);
    EXPECT_EQ(versions[0].runTime, at(16, 2));
    EXPECT_EQ(versions[0].size, configuration("fw1", 10).size());
    EXPECT_FALSE(versions[0].first);
    // A replaced line counts twice, once as removed and once as added.
    EXPECT_EQ(versions[0].changedLines(), 2);
    // The commit tells the same counts as the listing.
    EXPECT_EQ(second.newVersions.value("fw1").addedLines, versions[0].addedLines);
    EXPECT_EQ(second.newVersions.value("fw1").removedLines, versions[0].removedLines);
    EXPECT_TRUE(first.newVersions.value("lab").first);
    EXPECT_EQ(first.newVersions.value("lab").commitId, first.commitId);
    EXPECT_FALSE(second.newVersions.contains("lab"));
    EXPECT_EQ(versions[1].commitId, first.commitId);
    EXPECT_TRUE(versions[1].first);
    // A first version has nothing before it, so all of its 20 lines count as added.
    EXPECT_EQ(versions[1].addedLines, Lines);
    EXPECT_EQ(versions[1].removedLines, 0);
    EXPECT_EQ(history.versions("lab").size(), 2);
    EXPECT_TRUE(history.versions("unknown").isEmpty());

    const HistoryDiff diff = history.diff("fw1", first.commitId, second.commitId);
    EXPECT_EQ(changedLines(diff.text),
              QList<QByteArray>({"-  <rule>fw1 10</rule>", "+  <rule>fw1 10 changed</rule>"}));
    EXPECT_EQ(text(hunkHeader(diff.text)), "@@ -7,7 +7,7 @@"); // three lines around
    EXPECT_TRUE(diff.text.startsWith("diff --git a/fw1/config.xml b/fw1/config.xml\n"));
    EXPECT_EQ(diff.addedLines, 1);
    EXPECT_EQ(diff.removedLines, 1);
    EXPECT_EQ(text(hunkHeader(history.diff("fw1", first.commitId, second.commitId, 0).text)),
              "@@ -10 +10 @@");

    // The last change, and which hosts the last run changed.
    const std::optional<HistoryDiff> latest = history.latestChange("fw1");
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(text(latest->text), text(diff.text));
    EXPECT_EQ(latest->olderId, first.commitId);
    // The third commit exists but left fw1 alone, so there is no change to show for it, while lab
    // has one.
    EXPECT_FALSE(history.changeIn("fw1", third.commitId).has_value());
    EXPECT_TRUE(history.changeIn("lab", third.commitId).has_value());

    // A host outside the run keeps its last version.
    EXPECT_EQ(history.configuration("fw1", third.commitId), configuration("fw1", 10));
    EXPECT_EQ(history.configuration("lab", third.commitId), configuration("lab", 3));
}

TEST_F(HistoryTest, UnchangedRunCommitsNothing) {
    HistoryRepository history(store());
    const HistoryCommit first = history.commitRun(at(15, 2), {{"fw1", configuration("fw1")}});
    // Two ways to bring nothing new: the same bytes again, and a run without hosts. Neither may
    // leave a commit, so the commit id stays empty as well.
    for (const QList<HostConfiguration>& run :
         {QList<HostConfiguration>{{"fw1", configuration("fw1")}}, QList<HostConfiguration>{}}) {
        const HistoryCommit again = history.commitRun(at(16, 2), run);
        EXPECT_TRUE(again.isEmpty());
        EXPECT_TRUE(again.commitId.isEmpty());
    }
    const QList<HistoryVersion> versions = history.versions("fw1");
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions[0].commitId, first.commitId);

    // A new alias starts a history of its own.
    const HistoryCommit added = history.commitRun(
        at(17, 2), {{"fw1", configuration("fw1")}, {"fw2", configuration("fw2")}});
    // fw1 is part of this run too but has the same bytes, so only the new alias is reported.
    EXPECT_EQ(added.changedAliases, QStringList({"fw2"}));
    ASSERT_EQ(history.versions("fw2").size(), 1);
    EXPECT_TRUE(history.versions("fw2")[0].first);
    EXPECT_EQ(history.versions("fw1").size(), 1);
}

TEST_F(HistoryTest, CommitNamesTheRunAndItsChangedHosts) {
    // The 42 seconds show what is kept where: the message stops at the minute, 02:00, while the
    // signature time must match to the second.
    const QDateTime runTime = at(16, 2, 0).addSecs(42);
    {
        // The inner block destroys the HistoryRepository before the test opens the same folder
        // through libgit2.
        HistoryRepository history(store());
        // zeta is first here but last in the paths expected below, since git keeps the entries of
        // a tree sorted by name.
        history.commitRun(runTime, {{"zeta", configuration("z")},
                                    {"fw1", configuration("fw1")},
                                    {"lab", configuration("lab")}});
        history.commitRun(runTime.addDays(1), {{"zeta", configuration("z")},
                                               {"fw1", configuration("fw1", 4)},
                                               {"lab", configuration("lab", 5)}});
    }
    // libgit2 counts these calls, so this one needs its own git_libgit2_shutdown at the end, after
    // the objects and the repository have been freed.
    git_libgit2_init();
    git_repository* repo = nullptr;
    ASSERT_EQ(git_repository_open_bare(&repo, QFile::encodeName(gitDir()).constData()), 0);
    git_object* head = nullptr;
    ASSERT_EQ(git_revparse_single(&head, repo, "HEAD"), 0);
    const auto* commit = reinterpret_cast<git_commit*>(head);
    // HEAD is the second run's commit. zeta was in that run unchanged, so the message leaves it
    // out.
    EXPECT_STREQ(git_commit_message(commit), "Backup 2026-12-17 02:00: fw1, lab changed\n");
    for (const git_signature* who : {git_commit_author(commit), git_commit_committer(commit)}) {
        EXPECT_STREQ(who->name, "cfgvault");
        EXPECT_STREQ(who->email, "cfgvault@localhost");
        EXPECT_EQ(who->when.time, runTime.addDays(1).toSecsSinceEpoch());
        // git stores the offset in minutes and Qt gives seconds: 3600 becomes 60.
        EXPECT_EQ(who->when.offset, runTime.addDays(1).offsetFromUtc() / 60);
    }
    // Nothing but the configurations goes in.
    git_tree* tree = nullptr;
    ASSERT_EQ(git_commit_tree(&tree, commit), 0);
    QStringList paths;
    // The callback is a plain C function pointer, so the lambda can capture nothing and the list
    // travels through the payload. The root handed to it ends in a slash, so "fw1/" and
    // "config.xml" join into a full path.
    git_tree_walk(
        tree, GIT_TREEWALK_PRE,
        [](const char* root, const git_tree_entry* entry, void* payload) {
            // Folders are visited as entries too; without this test "fw1" would be listed beside
            // "fw1/config.xml".
            if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB)
                static_cast<QStringList*>(payload)->append(QString::fromUtf8(root) +
                                                           git_tree_entry_name(entry));
            // Zero lets the walk go on; a negative value would stop it, and a positive one would
            // skip the folder's contents.
            return 0;
        },
        &paths);
    EXPECT_EQ(paths, QStringList({"fw1/config.xml", "lab/config.xml", "zeta/config.xml"}));
    git_tree_free(tree);
    git_object_free(head);
    git_repository_free(repo);
    git_libgit2_shutdown();
}

TEST_F(HistoryTest, LeavesOutAnAliasThatCannotNameAFolder) {
    // Empty and dot names, separators, a line break, and names git reserves: ".git" in whatever
    // case, and "git~1", the short name Windows can give that folder.
    const QStringList refused{"", ".", "..", "a/b", "a\\b", "a\nb", ".git", ".GIT", "git~1"};
    QList<HostConfiguration> run;
    for (const QString& alias : refused)
        run.append({alias, "<x/>\n"});
    HistoryRepository history(store());
    const HistoryCommit alone = history.commitRun(at(15, 2), run);
    // Refused aliases do not make a commit non-empty; they are reported separately, in the order
    // of the run.
    EXPECT_TRUE(alone.isEmpty());
    EXPECT_EQ(alone.refusedAliases, refused);
    // Index 3 puts the good alias between ".." and "a/b", so refused ones stand before and after
    // it and must not stop it from being recorded.
    run.insert(3, {"fw1", configuration("fw1")});
    const HistoryCommit withOthers = history.commitRun(at(16, 2), run);
    EXPECT_EQ(withOthers.changedAliases, QStringList({"fw1"}));
    EXPECT_EQ(withOthers.refusedAliases, refused);
    EXPECT_EQ(history.versions("fw1").size(), 1);
}

// Every folder 0700 and every file without group or other bits, whatever the umask.
void expectOwnerOnly(const QString& folder) {
    struct stat info {};
    // A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits, so a folder with one of them set
    // fails as well.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        // lstat looks at the entry itself, where stat would report on the target of a link.
        ASSERT_EQ(::lstat(path.constData(), &info), 0);
        // For files the mask 0177 also covers the owner's execute bit: 0600 and the read-only 0400
        // pass, 0700 and 0640 do not.
        if (S_ISDIR(info.st_mode))
            EXPECT_EQ(info.st_mode & 07777, 0700u) << path.constData();
        else
            EXPECT_EQ(info.st_mode & 0177, 0u) << path.constData();
    }
}

// Comparing versions of a few hundred megabytes would take gigabytes: past the
// bound the diff says so, and names where git can compare them.
TEST_F(HistoryTest, VersionsTooLargeToCompareAreNotDiffed) {
    HistoryRepository history(store());
    QByteArray large = configuration("fw1");
    // The filler line alone is as long as the bound, so with the rest of the text this version is
    // certainly past it.
    large.insert(large.indexOf("</m0n0wall>"),
                 QByteArray(HistoryRepository::MaxComparedBytes, 'x') + '\n');
    const HistoryCommit small = history.commitRun(at(15, 2), {{"fw1", configuration("fw1")}});
    const HistoryCommit big = history.commitRun(at(16, 2), {{"fw1", large}});

    // Only the newer side is too large, and that is enough to leave the text empty. The message
    // must then give that side's size and the repository folder.
    const HistoryDiff diff = history.diff("fw1", small.commitId, big.commitId);
    EXPECT_TRUE(diff.text.isEmpty());
    EXPECT_TRUE(diff.tooLarge.contains(QString::number(large.size())))
        << diff.tooLarge.toStdString();
    EXPECT_TRUE(diff.tooLarge.contains(gitDir())) << diff.tooLarge.toStdString();
    const std::optional<HistoryDiff> change = history.changeIn("fw1", big.commitId);
    ASSERT_TRUE(change);
    EXPECT_FALSE(change->tooLarge.isEmpty());
    // Versions within the bound are compared as ever.
    EXPECT_TRUE(history.diff("fw1", QString(), small.commitId).tooLarge.isEmpty());
}

// A large download is kept in its day file and goes into the history from
// there: the same version as from its bytes, and its lines are not counted in
// memory past the bound.
TEST_F(HistoryTest, AConfigurationInAFileIsRecordedFromTheFile) {
    HistoryRepository history(store());
    // The QFile closes when the lambda returns, so the bytes are on disk before commitRun gets the
    // path.
    auto fileWith = [&](const QString& name, const QByteArray& bytes) {
        const QString path = m_home.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QByteArray small = configuration("fw1");
    const HistoryCommit first =
        history.commitRun(at(15, 2), {{"fw1", {}, fileWith(QStringLiteral("small.xml"), small)}});
    EXPECT_EQ(text(history.configuration("fw1", first.commitId)), text(small));
    // The same bytes in memory are no change.
    EXPECT_TRUE(history.commitRun(at(16, 2), {{"fw1", small}}).changedAliases.isEmpty());

    QByteArray large = configuration("fw1", 3);
    large.insert(large.indexOf("</m0n0wall>"),
                 QByteArray(HistoryRepository::MaxComparedBytes, 'x') + '\n');
    const HistoryCommit big =
        history.commitRun(at(17, 2), {{"fw1", {}, fileWith(QStringLiteral("large.xml"), large)}});
    ASSERT_EQ(big.changedAliases, QStringList{"fw1"});
    // Compares sizes only, so a failure does not print megabytes of text.
    EXPECT_EQ(history.configuration("fw1", big.commitId).size(), large.size());
    const QList<HistoryVersion> versions = history.versions("fw1");
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions.front().size, large.size());
    // The size of a version past the bound is still known, only its line counts are missing; the
    // small version at the back has both.
    EXPECT_FALSE(versions.front().linesCounted());
    EXPECT_TRUE(versions.back().linesCounted());
}

TEST_F(HistoryTest, RepositoryIsOwnerOnly) {
    // With 022 newly created files would normally be readable by everyone, so owner-only modes
    // have to come from the repository code. The umask belongs to the whole process and is put
    // back after the block.
    const mode_t previous = ::umask(022);
    {
        HistoryRepository history(store());
        history.commitRun(at(15, 2), {{"fw1", configuration("fw1")}});
        history.commitRun(at(16, 2), {{"fw1", configuration("fw1", 2)}});
        history.versions("fw1");
    }
    ::umask(previous);
    expectOwnerOnly(gitDir());
    // The setting makes the git program keep to owner-only modes in files it writes later, which
    // the gc step of the next test relies on.
    QFile config(gitDir() + "/config");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().contains("sharedRepository = 0600"));
}

TEST_F(HistoryTest, GitReadsTheSameHistory) {
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        GTEST_SKIP() << "git is not installed";
    HistoryRepository history(store());
    history.commitRun(at(15, 2), {{"fw1", configuration("fw1")}, {"lab", configuration("lab")}});
    history.commitRun(at(16, 2),
                      {{"fw1", configuration("fw1", 10)}, {"lab", configuration("lab", 2)}});
    history.commitRun(at(17, 2), {{"lab", configuration("lab", 3)}});

    // The path limits the log to commits that changed fw1, so the third run, with lab alone, must
    // not appear. The format puts id, author with time, and subject on separate lines, and -p adds
    // the diff.
    const QByteArray log =
        git({"log", "--format=commit %H%n%an <%ae> %at%n%s", "-p", "--", "fw1/config.xml"});
    QStringList ids;
    for (const QByteArray& line : log.split('\n'))
        if (line.startsWith("commit "))
            ids.append(QString::fromLatin1(line.mid(7)));
    QStringList versionIds;
    for (const HistoryVersion& version : history.versions("fw1"))
        versionIds.append(version.commitId);
    // Compares order as well as content: both lists run from newest to oldest.
    EXPECT_EQ(ids, versionIds);
    EXPECT_NE(log.indexOf("cfgvault <cfgvault@localhost> " +
                          QByteArray::number(at(16, 2).toSecsSinceEpoch()) +
                          "\nBackup 2026-12-16 02:00: fw1, lab changed\n"),
              -1);
    // The library's diff has to occur in git's own output byte for byte, headers included.
    EXPECT_NE(log.indexOf(history.latestChange("fw1")->text), -1) << text(log);
    // The output is not needed; git() itself fails the test on a non-zero exit code.
    git({"fsck", "--strict", "--no-progress"});

    // git packs what libgit2 wrote, keeps it owner-only, and the history goes on.
    git({"gc", "--quiet"});
    expectOwnerOnly(gitDir());
    // The same history object, opened before the packing, has to find and extend the packed
    // repository.
    history.commitRun(at(18, 2), {{"fw1", configuration("fw1", 11)}});
    ASSERT_EQ(history.versions("fw1").size(), 3);
    EXPECT_EQ(git({"rev-list", "--count", "HEAD", "--", "fw1/config.xml"}), "3\n");
    expectOwnerOnly(gitDir());
}

TEST_F(HistoryTest, VersionIndexIsWorkedOutAgainWhenLostOrCut) {
    HistoryRepository history(store());
    // The line changed in lab alternates 3, 2, 3, 2 over the four days, so each run gives it a new
    // version.
    for (int day = 1; day <= 4; ++day)
        history.commitRun(at(day, 2), {{"fw1", configuration("fw1", day)},
                                       {"lab", configuration("lab", 2 + day % 2)}});
    const QList<HistoryVersion> expected = history.versions("lab");
    ASSERT_EQ(expected.size(), 4);
    const QString index = gitDir() + "/cfgvault-versions";
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    file.close();
    // Four states of the index: no file, cut in half, a foreign line in front, and everything from
    // the first line starting with "C " repeated at the end.
    for (const QByteArray& damaged :
         {QByteArray(), content.left(content.size() / 2), "garbage\n" + content,
          content + content.mid(content.indexOf("\nC ") + 1)}) {
        QFile::remove(index);
        // Only the default-constructed array is null; it stands for the lost file, which stays
        // removed.
        if (!damaged.isNull()) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damaged);
            file.close();
        }
        // A new object has to start from the file on disk rather than from anything the first one
        // may hold in memory.
        const QList<HistoryVersion> versions = HistoryRepository(store()).versions("lab");
        ASSERT_EQ(versions.size(), expected.size());
        for (int i = 0; i < versions.size(); ++i) {
            EXPECT_EQ(versions[i].commitId, expected[i].commitId);
            EXPECT_EQ(versions[i].runTime, expected[i].runTime);
            EXPECT_EQ(versions[i].size, expected[i].size);
            EXPECT_EQ(versions[i].first, expected[i].first);
            EXPECT_EQ(versions[i].addedLines, expected[i].addedLines);
            EXPECT_EQ(versions[i].removedLines, expected[i].removedLines);
        }
        // Opening for reading fails if the index was not written again, and the content must equal
        // the undamaged one byte for byte.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(text(file.readAll()), text(content));
        file.close();
    }
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The loose object of HEAD's tree, which every commit reads.
QString headTreeFile(const QString& gitDir) {
    git_libgit2_init();
    git_repository* repo = nullptr;
    git_object* tree = nullptr;
    git_repository_open_bare(&repo, QFile::encodeName(gitDir).constData());
    git_revparse_single(&tree, repo, "HEAD^{tree}");
    // git_oid_tostr_s returns a buffer that libgit2 reuses, so the id is copied before anything
    // else is called.
    const QString id = QString::fromLatin1(git_oid_tostr_s(git_object_id(tree)));
    git_object_free(tree);
    git_repository_free(repo);
    git_libgit2_shutdown();
    // A loose object lies in a folder named by the first two hex digits of its id, with the rest
    // as file name: ab12... is objects/ab/12...
    return gitDir + "/objects/" + id.left(2) + "/" + id.mid(2);
}

TEST_F(HistoryTest, UnusableRepositoryReportsAHistoryError) {
    const struct {
        const char* name;
        // Runs after one good commit, so each case spoils a repository that worked.
        std::function<void(const QString& store, const QString& gitDir)> damage;
        bool recovers; // the next run succeeds once the cause is gone
    } cases[] = {
        {"a file in its place",
         [](const QString&, const QString& gitDir) {
             QDir(gitDir).removeRecursively();
             writeFile(gitDir, "not a repository");
         },
         false},
        {"no store folder",
         [](const QString& store, const QString&) { QDir(store).removeRecursively(); }, false},
        {"damaged HEAD",
         [](const QString&, const QString& gitDir) { writeFile(gitDir + "/HEAD", "\x01\x02"); },
         false},
        {"objects folder is a file",
         [](const QString&, const QString& gitDir) {
             QDir(gitDir + "/objects").removeRecursively();
             writeFile(gitDir + "/objects", "");
         },
         false},
        {"damaged tree object",
         [](const QString&, const QString& gitDir) {
             // git keeps loose objects read-only, so the mode is widened before writeFile opens
             // the file.
             const QString tree = headTreeFile(gitDir);
             ::chmod(QFile::encodeName(tree).constData(), 0600);
             writeFile(tree, "x");
         },
         false},
        {"branch locked by another writer",
         [](const QString&, const QString& gitDir) {
             // git locks a branch by creating this file next to it; one already there means
             // another writer holds the branch.
             writeFile(gitDir + "/refs/heads/main.lock", "");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty store, so the damage of the one before cannot carry over.
        QDir(store()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(store()));
        HistoryRepository(store()).commitRun(at(15, 2), {{"fw1", configuration("fw1")}});
        c.damage(store(), gitDir());
        const QList<HostConfiguration> run{{"fw1", configuration("fw1", 5)}};
        try {
            // Opens and commits in one expression, so the error may come from either step. An
            // exception of another type is not caught here and fails the test.
            HistoryRepository(store()).commitRun(at(16, 2), run);
            ADD_FAILURE() << "no error";
        } catch (const HistoryError& error) {
            const std::string reason = error.what();
            EXPECT_FALSE(reason.empty());
            // The reason has to fit on one line.
            EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
        }
        if (c.recovers) {
            // With the lock gone the same run must go through, so the failed attempt may leave
            // nothing behind that blocks it.
            QFile::remove(gitDir() + "/refs/heads/main.lock");
            EXPECT_EQ(HistoryRepository(store()).commitRun(at(16, 2), run).changedAliases,
                      QStringList({"fw1"}));
        }
    }
}

TEST_F(HistoryTest, FullDiskFailsTheRunAndTheNextOneRecords) {
    HistoryRepository history(store());
    history.commitRun(at(15, 2), {{"fw1", configuration("fw1")}});
    // A different number on each of the 20000 lines keeps compression from shrinking the text to
    // almost nothing, so writing it runs into the limit.
    QByteArray large;
    for (int i = 0; i < 20000; ++i)
        large += "  <rule>" + QByteArray::number(i * 7919) + "</rule>\n";
    {
        FileSizeLimit full(512);
        EXPECT_THROW(history.commitRun(at(16, 2), {{"fw1", large}}), HistoryError);
    }
    // The failed run must not show up as a version.
    EXPECT_EQ(history.versions("fw1").size(), 1);
    // Repeating the run with the same time and bytes must count as a change; if the failed attempt
    // had been taken as recorded, the list would be empty.
    EXPECT_EQ(history.commitRun(at(16, 2), {{"fw1", large}}).changedAliases, QStringList({"fw1"}));
    EXPECT_EQ(history.configuration("fw1", history.versions("fw1")[0].commitId), large);
}

} // namespace

// The one notice a run leaves, from the facts the run gathered: which notice,
// its words and the page its action opens. The commands' and the window's
// tests show the notices reaching a notification service.
#include "runs/RunNoticeComposer.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cfgvault;

namespace {

// Every alias gets the same version, so a row with several hosts has one kind of change for all of
// them. newVersions ends up with one entry for each name in changedAliases.
HistoryCommit changed(const QStringList& aliases, const HistoryVersion& version) {
    HistoryCommit commit{.commitId = QString(40, QLatin1Char('a')), .changedAliases = aliases};
    for (const QString& alias : aliases)
        commit.newVersions.insert(alias, version);
    return commit;
}

// The first reason has several paragraphs and the expected bodies quote only its first line. The
// second has no full stop, and the notice adds one: "HTTP 401" is shown as "HTTP 401.". Rows that
// need a single failed host take TwoFailed.mid(1), which leaves fw3 alone.
const QList<RunNoticeComposer::FailedHost> TwoFailed = {
    {.alias = "fw1", .reason = "Host did not answer within 300 s.\n\nThe last request: /"},
    {.alias = "fw3", .reason = "HTTP 401"}};
// The notice gives the sum of both counts: 1 added and 1 removed read as "2 lines".
const HistoryVersion TwoLines{.addedLines = 1, .removedLines = 1};

// One run's facts and the notice expected from them. A row without a title expects no notice, and
// its body and page are then not compared.
struct Case {
    const char* what;
    RunKind kind;
    QList<RunNoticeComposer::FailedHost> failed;
    HistoryCommit commit;
    bool failureNotice;
    bool changeNotice;
    std::optional<QString> title; // nothing: no notice
    QString body = {};
    // Either "log" or "history:" followed by the alias. The expected action label is worked out
    // from this field.
    QString page = {};
    QString pushFailure = {}; // why the history was not pushed
};

// Failures count only with failureNotice set and changes only with changeNotice set. When several
// are told, one body lists them in a fixed order: failed hosts, failed push, changed
// configurations. The title comes from the first of these, and a notice that tells of a failure
// opens the Log page.
TEST(RunNoticeComposerTest, OneNoticePerRunNamesTheCountAndTheFirstHost) {
    const QList<Case> cases = {
        {"a failure nobody watched",
         RunKind::Reboot,
         TwoFailed,
         {},
         true,
         false,
         "Reboot failed",
         "The reboot run failed for 2 hosts, first \"fw1\". See the Log page.\nReason: Host did "
         "not answer within 300 s.",
         "log"},
        {"a failure someone watched", RunKind::Backup, TwoFailed, {}, false, true, std::nullopt},
        {"a change without change notices",
         RunKind::Backup,
         {},
         changed({"fw1"}, TwoLines),
         true,
         false,
         std::nullopt},
        {"one change: its History",
         RunKind::Backup,
         {},
         changed({"fw1"}, TwoLines),
         false,
         true,
         "Configuration changed",
         "The configuration of \"fw1\" changed (2 lines).",
         "history:fw1"},
        {"changes too large to count: the Log page",
         RunKind::Backup,
         {},
         changed({"fw1", "fw2"}, {.addedLines = -1, .removedLines = -1}),
         false,
         true,
         "Configurations changed",
         "The configurations of 2 hosts changed, first \"fw1\" (too large to count lines).",
         "log"},
        {"a failure and a change: the failure first", RunKind::Backup, TwoFailed.mid(1),
         changed({"fw2"}, {.first = true}), true, true, "Backup failed",
         "The backup run failed for 1 host, first \"fw3\". See the Log page.\nReason: HTTP "
         "401.\nThe configuration of \"fw2\" changed (first version kept).",
         "log"},
        // A push that failed is a failure of the run's as a host's is: told
        // when nobody watched, in the run's one notice.
        {"a failed push alone",
         RunKind::Backup,
         {},
         {},
         true,
         false,
         "History not pushed",
         "The history was not pushed to its remote. See the Log page.\nReason: /srv/fw.git: "
         "the remote is gone.",
         "log",
         "/srv/fw.git: the remote is gone.\nmore"},
        {"a failed push someone watched",
         RunKind::Backup,
         {},
         {},
         false,
         false,
         std::nullopt,
         {},
         {},
         "/srv/fw.git: the remote is gone"},
        {"a failed host and a failed push: one notice", RunKind::Backup, TwoFailed.mid(1),
         changed({"fw2"}, TwoLines), true, true, "Backup failed",
         "The backup run failed for 1 host, first \"fw3\". See the Log page.\nReason: HTTP "
         "401.\nThe history was not pushed: /srv/fw.git: the remote is gone.\nThe configuration "
         "of \"fw2\" changed (2 lines).",
         "log", "/srv/fw.git: the remote is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<RunNotice> notice = RunNoticeComposer::compose(
            c.kind, c.failed, c.commit, c.failureNotice, c.changeNotice, c.pushFailure);
        // This must stop the test and not just record a failure, because the title, body and page
        // are read through the optional below.
        ASSERT_EQ(notice.has_value(), c.title.has_value());
        // Past the check above, an empty notice means that the row expects none, so the row is
        // done.
        if (!notice)
            continue;
        EXPECT_EQ(notice->title, *c.title);
        EXPECT_EQ(notice->body, c.body);
        EXPECT_EQ(notice->shownPage(), c.page);
        // The label follows from the row's page: "log" gives "Open log", and "history:fw1" gives
        // "Show history".
        EXPECT_EQ(notice->actionLabel(), c.page == "log" ? "Open log" : "Show history");
    }
}

} // namespace

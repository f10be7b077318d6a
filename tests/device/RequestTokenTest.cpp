/*
 * Runs backups and reboots against a simulated appliance that refuses forms without its request
 * token. The first attempt posts the plain form, sees the refusal, fetches the form's page and
 * posts again with the page's token as first part and its session cookie. The host is then
 * remembered in RequestTokenHosts for the life of the program, so later attempts begin with the
 * GET; the fixture clears that memory before and after each test. Further tests check the
 * simulated appliance itself and, without any server, the reading of tokens and the recognition of
 * refusals.
 */
#include "device/RequestToken.h"
#include "device/DeviceRequest.h"
#include "device/RequestTokenHosts.h"
#include "log/ActivityLog.h"
#include "runs/DeviceRun.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"
#include "support/device/TokenDevice.h"

#include "runs/RunHarness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace cfgvault;
using namespace cfgvault::test;
using namespace std::chrono_literals;

namespace {

const QByteArray Rebooting = "<html><body>The system is rebooting now.</body></html>";

HostRow hostRow(const QString& alias, const QString& host) {
    return HostRow{alias, host, "ON", "admin", "mono", "0", "1"};
}

// A file that cannot be opened reads as empty, so a missing log and an empty one look the same to
// the checks.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each request in a word: "GET", "POST token" (the token as first part) or "POST plain".
QStringList shapesOf(const QList<RecordedRequest>& requests) {
    QStringList shapes;
    for (const RecordedRequest& request : requests) {
        // The position matters: a token in a later part makes the request count as "POST plain",
        // since the appliance would refuse it there.
        const auto parts = TokenDevice::formParts(request);
        shapes << (request.method == "GET" ? QString("GET")
                   : !parts.isEmpty() && parts.front().first == RequestToken::FieldName
                       ? QString("POST token")
                       : QString("POST plain"));
    }
    return shapes;
}

// The multipart boundary of a recorded POST.
// The forms' parts and closing delimiter as the appliance receives them, with
// "B" standing for the boundary.
const QByteArray BackupParts = "--B\r\nContent-Disposition: form-data; name=\"Submit\"\r\n\r\n"
                               "Download configuration\r\n\r\n--B--\r\n";
// The blanks around Yes and Yes1 belong to the values. The last value is followed by an extra
// empty line before the closing delimiter, in this form as in the backup form.
const QByteArray RebootParts = "--B\r\nContent-Disposition: form-data; name=\"Submit\"\r\n\r\n"
                               " Yes \r\n"
                               "--B\r\nContent-Disposition: form-data; name=\"Submit1\"\r\n\r\n"
                               " Yes1 \r\n\r\n--B--\r\n";

// Replaces each "--B", which covers the opening delimiters and the closing one, whose trailing
// dashes stay. The body is taken by value, so the shared constants are not changed. Text inside a
// field must not contain "--B", or it would be replaced too.
QByteArray withBoundary(QByteArray body, const QByteArray& boundary) {
    return body.replace("--B", "--" + boundary);
}

QByteArray boundaryOf(const RecordedRequest& request) {
    // The boundary is made of dashes and digits, so the header's one equals sign stands right
    // before it. A header without one gives an empty array.
    return request.header("Content-Type").split('=').value(1);
}

// Gives each test a temporary store, a host list, a view that records what a run shows, and a run
// wired to both. Tests fill the host list, start a run and then compare the view, the log and the
// requests the server recorded. Tests that go through a table call startOver for each row, as the
// fixture is built once per test and not once per row.
class RequestTokenTest : public ::testing::Test {
protected:
    RequestTokenTest() {
        forgetEverything();
        m_store = m_home.path() + "/store";
        QDir().mkpath(m_store);
        m_view.store = m_store;
    }
    // Clears the memory again so that tests of other classes in the same program do not find hosts
    // that start with a GET.
    ~RequestTokenTest() override { forgetEverything(); }

    static void forgetEverything() { RequestTokenHosts::clear(); }

    void startOver() {
        forgetEverything();
        // A fresh view also loses its store path, which therefore has to be set again. It is
        // assigned in place because m_run was built with this very object.
        m_view = RecordingView();
        m_view.store = m_store;
        QFile::remove(logFilePath(m_store));
        // The table tests use the alias fw, so this removes the backups of the previous row;
        // otherwise the check that a failed run leaves no folder could fail on old files.
        QDir(m_store + "/fw").removeRecursively();
    }

    bool runOf(RunKind kind) {
        return kind == RunKind::Backup ? m_run.backUp(false) : m_run.reboot(false);
    }

    // No token and no session id in any status text, error box, log line or failure text.
    void expectNoSecretShown(const TokenDevice& device) const {
        QStringList shown = m_view.events;
        shown << QString::fromUtf8(contentOf(logFilePath(m_store)));
        for (const auto& outcome : m_view.outcomes)
            shown << outcome.failure;
        QList<QByteArray> secrets = device.tokens() + device.sessions();
        // With no session recorded the loop would have little or nothing to look for and pass
        // unnoticed. ASSERT leaves just this helper; the calling test goes on.
        ASSERT_FALSE(device.sessions().isEmpty());
        for (const QByteArray& secret : secrets) {
            for (const QString& text : shown)
                EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << text.toStdString();
        }
    }

    TempHome m_home;
    QString m_store;
    FakeHosts m_hosts;
    RecordingView m_view;
    // Has to stay below m_hosts and m_view: members are built in the order of their declaration,
    // and the run is handed both.
    TestRun m_run{m_hosts, m_view, DeviceTimeouts{2000ms, 1000ms}};
};

} // namespace

TEST_F(RequestTokenTest, BackupAndRebootSucceedThroughTheToken) {
    using R = TokenDevice::Refusal;
    const struct {
        const char* name;
        R refusal;
        RunKind kind;
        const DeviceForm& form;
        QByteArray afterToken; // the form's own parts and the end, "B" the boundary
    } cases[] = {
        {"backup, 200 refusal", R::BadRequestToken, RunKind::Backup, DeviceForm::backup(),
         BackupParts},
        {"reboot, 200 refusal", R::BadRequestToken, RunKind::Reboot, DeviceForm::reboot(),
         RebootParts},
        {"backup, 403 refusal", R::CsrfCheckFailed, RunKind::Backup, DeviceForm::backup(),
         BackupParts},
        {"reboot, 403 refusal", R::CsrfCheckFailed, RunKind::Reboot, DeviceForm::reboot(),
         RebootParts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        DeviceServer server;
        TokenDevice device(server, c.refusal);
        // A reboot needs its own page as the accepted answer; a backup uses the device's default,
        // which is the configuration.
        if (c.kind == RunKind::Reboot)
            device.enqueueAccepted(DeviceReply::ok(Rebooting));
        // The rows are replaced as a whole, because the previous case's server has been destroyed
        // at the end of its loop pass.
        m_hosts.rows = {HostRow{}, hostRow("fw", server.hostPort())};

        ASSERT_TRUE(runOf(c.kind));
        EXPECT_EQ(m_run.errorCount(), 0);
        ASSERT_EQ(m_view.outcomes.size(), 1);
        EXPECT_TRUE(m_view.outcomes[0].succeeded) << m_view.outcomes[0].failure.toStdString();

        const auto sent = server.requests();
        // ASSERT is needed rather than EXPECT, as the next line indexes three requests.
        ASSERT_EQ(shapesOf(sent), QStringList({"POST plain", "GET", "POST token"}));
        const RecordedRequest &refused = sent[0], &page = sent[1], &guarded = sent[2];
        // The page, fetched with the form's own headers and credentials, no cookie yet.
        EXPECT_EQ(page.raw.toStdString(),
                  ("GET " + c.form.page + " HTTP/1.0\r\nHost: " + server.hostPort().toLatin1() +
                   "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                   "Accept: text/html, */*\r\nAuthorization: " +
                   refused.header("Authorization") + "\r\nConnection: close\r\n\r\n")
                      .toStdString());
        // The session comes from the GET's answer; the token is tied to it, so the form has to
        // carry the cookie back within the same attempt.
        EXPECT_EQ(guarded.header("Cookie"), "PHPSESSID=" + device.sessions().value(0));
        // The token first, then the form's own fields unchanged, with the host's boundary.
        const QByteArray expected = "--B\r\nContent-Disposition: form-data; name=\"__csrf_magic\""
                                    "\r\n\r\n" +
                                    device.tokens().value(0) + "\r\n" + c.afterToken;
        // The refused and the guarded form share one boundary, although their bodies differ by the
        // token part.
        EXPECT_EQ(boundaryOf(guarded), boundaryOf(refused));
        EXPECT_EQ(guarded.body, withBoundary(expected, boundaryOf(refused)));

        if (c.kind == RunKind::Backup) {
            EXPECT_EQ(contentOf(m_view.outcomes[0].backupFile), DeviceReply::configuration());
        } else {
            // A reboot leaves no backup file to compare, so its success is read from the log line.
            EXPECT_TRUE(QString::fromUtf8(contentOf(logFilePath(m_store)))
                            .contains("[Inf] Reboot host: " + server.hostPort() + " (fw)"));
        }
        expectNoSecretShown(device);
    }
}

TEST_F(RequestTokenTest, LaterAttemptsOnAKnownDeviceStartWithTheGetAndPostOnce) {
    DeviceServer server;
    TokenDevice device(server);
    device.enqueueAccepted(DeviceReply::withStatus(500)); // the first token post fails
    m_hosts.add(hostRow("fw", server.hostPort()));

    ASSERT_TRUE(m_run.backUp(false));
    // The first attempt takes three requests and ends with the queued 500. By then the host is
    // known to want a token, so the second attempt skips the plain form and needs two.
    EXPECT_EQ(shapesOf(server.requests()),
              QStringList({"POST plain", "GET", "POST token", "GET", "POST token"}));
    // The failed first attempt is counted although the run as a whole succeeded.
    EXPECT_EQ(m_run.errorCount(), 1);
    EXPECT_TRUE(m_view.outcomes.back().succeeded);

    // A later run, for the rest of the program's life.
    server.clearRequests();
    // A new run object shares nothing with m_run but the host list and the view, so starting with
    // the GET shows that the memory outlives a run. The requests were cleared above, the
    // remembered hosts were not.
    ASSERT_TRUE(TestRun(m_hosts, m_view).backUp(false));
    EXPECT_EQ(shapesOf(server.requests()), QStringList({"GET", "POST token"}));
    EXPECT_TRUE(m_view.outcomes.back().succeeded);
}

TEST_F(RequestTokenTest, ARefusedFormIsAFailedAttemptOfEitherRun) {
    using R = TokenDevice::Refusal;
    const QString noToken = "The device wants a request token, and its page holds none.";
    const QString refusedAgain = "The device refused the form's request token.";
    const struct {
        const char* name;
        RunKind kind;
        R refusal;
        bool pageHoldsToken, forgetsSessions;
        QStringList shapes;
        QString failure;
    } cases[] = {
        {"backup, page without a token",
         RunKind::Backup,
         R::BadRequestToken,
         false,
         false,
         {"POST plain", "GET", "POST plain", "GET"},
         noToken},
        {"reboot, page without a token",
         RunKind::Reboot,
         R::CsrfCheckFailed,
         false,
         false,
         {"POST plain", "GET", "POST plain", "GET"},
         noToken},
        {"reboot, token refused again",
         RunKind::Reboot,
         R::BadRequestToken,
         true,
         true,
         {"POST plain", "GET", "POST token", "GET", "POST token"},
         refusedAgain},
        {"reboot, token refused again with 403",
         RunKind::Reboot,
         R::CsrfCheckFailed,
         true,
         true,
         {"POST plain", "GET", "POST token", "GET", "POST token"},
         refusedAgain},
    };
    // The shapes differ in the second attempt. Where the page held no token the host is not
    // remembered and the plain form is tried again; where a token was found and then refused, the
    // attempt starts with the GET. Neither case posts a second token within one attempt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        DeviceServer server;
        TokenDevice device(server, c.refusal);
        device.setPageHoldsToken(c.pageHoldsToken);
        // A device that forgets its sessions refuses even the token it has just handed out, which
        // leads to the second refusal.
        device.setForgetsSessions(c.forgetsSessions);
        m_hosts.rows = {HostRow{}, hostRow("fw", server.hostPort())};

        ASSERT_TRUE(runOf(c.kind));
        EXPECT_EQ(shapesOf(server.requests()), c.shapes);
        // Two failed attempts count as two errors, but the host gives one outcome and one box,
        // with the last failure as its text.
        EXPECT_EQ(m_run.errorCount(), 2);
        ASSERT_EQ(m_view.outcomes.size(), 1);
        EXPECT_FALSE(m_view.outcomes[0].succeeded);
        EXPECT_EQ(m_view.outcomes[0].failure, c.failure);
        EXPECT_EQ(m_view.boxes(), QStringList{"box:Please, check host configuration (fw)  "});
        EXPECT_TRUE(m_view.events.filter("body:").isEmpty());
        const QString log = QString::fromUtf8(contentOf(logFilePath(m_store)));
        EXPECT_TRUE(log.contains(", check host configuration (fw).")) << log.toStdString();
        EXPECT_FALSE(log.contains("success"));
        // A refusal may arrive with status 200, so this checks that its text was not stored as if
        // it were a configuration.
        EXPECT_FALSE(QDir(m_store + "/fw").exists());
        expectNoSecretShown(device);
    }
}

TEST_F(RequestTokenTest, ADeviceWithoutTokensSeesOnlyThePlainForm) {
    DeviceServer guardedServer;
    TokenDevice device(guardedServer);
    DeviceServer plain;
    plain.setDefaultReply(DeviceReply::ok());
    m_hosts.add(hostRow("guarded", guardedServer.hostPort()));
    m_hosts.add(hostRow("plain", plain.hostPort()));

    // Backup comes twice so that the plain host is also visited after the guarded one has been
    // remembered. The memory goes by host: the plain device must still see a single, unchanged
    // form.
    for (const RunKind kind : {RunKind::Backup, RunKind::Reboot, RunKind::Backup}) {
        plain.clearRequests();
        ASSERT_TRUE(runOf(kind));
        EXPECT_EQ(m_run.errorCount(), 0);
        const auto sent = plain.requests();
        ASSERT_EQ(sent.size(), 1);
        const bool backup = kind == RunKind::Backup;
        EXPECT_TRUE(sent[0].raw.startsWith(backup ? "POST /diag_backup.php HTTP/1.0\r\n"
                                                  : "POST /reboot.php HTTP/1.0\r\n"));
        EXPECT_EQ(sent[0].body,
                  withBoundary(backup ? BackupParts : RebootParts, boundaryOf(sent[0])));
        EXPECT_FALSE(sent[0].raw.contains("csrf"));
    }
    // Three runs give three GETs. The first run fetches the page after its refusal, the later two
    // start with it.
    EXPECT_EQ(shapesOf(guardedServer.requests()).count("GET"), 3);
}

// The other tests lean on this simulated appliance, so it is checked by itself here: requests are
// put together by hand and given to replyTo directly, with no connection involved.
TEST_F(RequestTokenTest, TheTokenDeviceRefusesWhatAnApplianceRefuses) {
    using R = TokenDevice::Refusal;
    for (const R refusal : {R::BadRequestToken, R::CsrfCheckFailed}) {
        DeviceServer server;
        TokenDevice device(server, refusal);
        RecordedRequest get;
        get.method = "GET";
        get.target = "/diag_backup.php";
        // This GET opens the session and hands out the token that the cases below use, misuse or
        // leave out.
        const DeviceReply page = device.replyTo(get);
        const QByteArray session = device.sessions().value(0);
        const QByteArray token = device.tokens().value(0);
        EXPECT_EQ(page.headers, QList<QByteArray>{"Set-Cookie: PHPSESSID=" + session + "; path=/"});
        EXPECT_TRUE(page.body.contains("<input type='hidden' name='__csrf_magic' value=\"" + token +
                                       "\" />"));
        EXPECT_TRUE(token.startsWith("sid:") && token.contains(','));

        const QByteArray cookie = "PHPSESSID=" + session;
        const std::pair<QByteArray, QByteArray> submit{"Submit", "Download configuration"};
        const struct {
            const char* name;
            QByteArray cookie;
            QList<std::pair<QByteArray, QByteArray>> fields;
            bool accepted;
        } cases[] = {
            {"plain form", cookie, {submit}, false},
            {"token without the cookie", "", {{"__csrf_magic", token}, submit}, false},
            {"token as last part", cookie, {submit, {"__csrf_magic", token}}, false},
            {"another session's token",
             "PHPSESSID=forged",
             {{"__csrf_magic", token}, submit},
             false},
            {"wrong token", cookie, {{"__csrf_magic", token + "0"}, submit}, false},
            {"token first with the cookie", cookie, {{"__csrf_magic", token}, submit}, true},
        };
        // To be accepted a form needs three things together: the session's cookie, its exact
        // token, and the token as first part. Each refused case breaks at least one of them.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            RecordedRequest post;
            post.method = "POST";
            post.headers = {{"Content-Type", "multipart/form-data; boundary=--------B"}};
            if (!c.cookie.isEmpty())
                post.headers.append({"Cookie", c.cookie});
            // The body is built by the same function that real requests use. Its boundary has to
            // match the one in the Content-Type header above, or the parts could not be told
            // apart.
            post.body =
                DeviceRequest::formBody(DeviceForm{"/diag_backup.php", c.fields}, "--------B");
            const DeviceReply reply = device.replyTo(post);
            if (c.accepted) {
                EXPECT_EQ(reply.status, 200);
                EXPECT_EQ(reply.body, DeviceReply::configuration());
            } else if (refusal == R::BadRequestToken) {
                // This kind of refusal has the status of a success, so the body is what tells it
                // from a stored form.
                EXPECT_EQ(reply.status, 200);
                EXPECT_EQ(reply.body, TokenDevice::BadRequestTokenText);
            } else {
                EXPECT_EQ(reply.status, 403);
                EXPECT_TRUE(reply.body.contains("<title>CSRF check failed</title>"));
            }
        }
    }
}

TEST(RequestTokenRecognition, TakesTheTokenHoweverThePageWritesTheField) {
    // Tag and attribute names and the type match in any letter case, with any quotes or none and
    // in any order. Entities in the value are decoded: "sid:d&amp;e&#44;3" becomes "sid:d&e,3". A
    // ">" inside quotes does not end the tag.
    const struct {
        QByteArray page;
        std::optional<QByteArray> token;
    } cases[] = {
        {"<form><input type='hidden' name='__csrf_magic' value=\"sid:ab12,1718\" /></form>",
         "sid:ab12,1718"},
        {"<input value=\"sid:a,1;ip:b,1\" name=\"__csrf_magic\" type=\"hidden\">",
         "sid:a,1;ip:b,1"},
        {"<INPUT TYPE=HIDDEN NAME=__csrf_magic VALUE=sid:c,2>", "sid:c,2"},
        {"<input\n type = 'Hidden'\n name = \"__csrf_magic\"\n value = 'sid:d&amp;e&#44;3'>",
         "sid:d&e,3"},
        {"<input type=\"hidden\" name=\"id\" value=\"7\"><input type=\"hidden\" "
         "name=\"__csrf_magic\" value=\"t1\">",
         "t1"},
        {"<input title=\"a>b\" type=\"hidden\" name=\"__csrf_magic\" value=\"t2\">", "t2"},
        {"<input type=\"text\" name=\"__csrf_magic\" value=\"t3\">", std::nullopt},
        {"<input type=\"hidden\" name=\"__csrf_magic2\" value=\"t4\">", std::nullopt},
        {"<input type=\"hidden\" name=\"__CSRF_MAGIC\" value=\"t5\">", std::nullopt},
        {"<input type=\"hidden\" name=\"__csrf_magic\" value=\"\">", std::nullopt},
        {"<inputs type=hidden name=__csrf_magic value=t6>", std::nullopt},
        {"<script>var csrfMagicToken = \"sid:x,1\";</script>", std::nullopt},
        {"<input type=\"hidden\" name=\"__csrf_magic\" value=\"t7", "t7"},
        {"", std::nullopt},
    };
    // The field name has to match exactly, letter case included, and the input must be hidden. An
    // empty value counts as no token, while a page cut off within the value still gives what is
    // there, "t7".
    for (const auto& c : cases)
        EXPECT_EQ(RequestToken::fromPage(c.page), c.token) << c.page.toStdString();
}

TEST(RequestTokenRecognition, KnowsARefusalFromOtherAnswers) {
    // A 403 is a refusal whatever its body says. Statuses such as 200 and 204 count just when the
    // body holds one of the two refusal texts, and the same texts under 302 or 500 do not, so
    // those stay ordinary failures and fetch no page.
    const struct {
        long status;
        QByteArray body;
        bool refusal;
    } cases[] = {
        {200, TokenDevice::BadRequestTokenText, true},
        {200, "<html><title>CSRF check failed</title></html>", true},
        {204, "Bad request token", true},
        {403, "", true},
        {403, "<html>Forbidden</html>", true},
        {200, DeviceReply::configuration(), false},
        {200, "<html><body>Login</body></html>", false},
        {500, "Bad request token", false},
        {302, "CSRF check failed", false},
        {0, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestToken::isRefusal(c.status, c.body), c.refusal) << c.status;
}

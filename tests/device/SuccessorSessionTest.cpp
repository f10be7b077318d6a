/*
 * Runs the pfSense, OPNsense and m0n0wall sessions against a local DeviceServer, whose replies
 * come from simulated devices, and checks both the answer of send() and the requests that the
 * server recorded. A test sets up the server, then the device on it, then the session, because the
 * latter two need the server or its address. One send() is a whole attempt: login, token, and the
 * backup or reboot, with a retry where a token was stale. The recorded order, field names and
 * headers therefore show which way an attempt took, and the failure texts are compared word for
 * word.
 */
#include "device/MonowallSession.h"
#include "device/OpnSenseSession.h"
#include "device/PfSenseSession.h"
#include "support/QtPrinters.h"
#include "support/device/DeviceServer.h"
#include "support/device/OpnSenseDevice.h"
#include "support/device/PfSenseDevice.h"
#include "support/device/SuccessorForms.h"

#include <gtest/gtest.h>

#include <memory>

using namespace cfgvault;
using namespace cfgvault::test;
using namespace std::chrono_literals;

namespace {

// These are the limits of a single request. The third member, the deadline of the whole attempt,
// keeps its default here; the deadline test at the end sets its own.
const DeviceTimeouts Timeouts{2000ms, 2000ms};

// Each request in a word: method and target.
QStringList shapesOf(const QList<RecordedRequest>& requests) {
    QStringList shapes;
    for (const RecordedRequest& request : requests)
        shapes << QString::fromLatin1(request.method + " " + request.target);
    return shapes;
}

// Order and duplicates are kept, so comparing the result with a list pins exactly which fields
// were posted and in what sequence.
QList<QByteArray> namesOf(const RecordedRequest& request) {
    QList<QByteArray> names;
    for (const auto& entry : SuccessorForms::fieldsOf(request))
        names << entry.first;
    return names;
}

// No credential, token, field name or session id in a failure text.
void expectNoSecretIn(const QString& text, QList<QByteArray> secrets) {
    // An empty list would let the loop pass without checking anything. The assertion leaves this
    // helper only, and the calling test goes on. The secrets themselves must not be empty either,
    // since any text contains the empty string.
    ASSERT_FALSE(secrets.isEmpty());
    for (const QByteArray& secret : secrets)
        EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << text.toStdString();
}

// The target is plain HTTP with no pinned key; tests over HTTPS set https, and the pin where they
// need one, on the returned copy.
DeviceTarget pfSenseTarget(const DeviceServer& server, const QByteArray& password) {
    return {server.hostPort(), QString::fromUtf8(PfSenseDevice::User), QString::fromUtf8(password),
            false};
}

} // namespace

TEST(PfSenseSessionTest, BackupLogsInFetchesAFreshTokenAndPostsExactlyTheThreeFields) {
    // The device can offer its token in the hidden input or in the script alone, and the attempt
    // must look the same from outside both times. Server and device are new in each round, so no
    // session carries over.
    for (const bool scriptOnly : {false, true}) {
        SCOPED_TRACE(scriptOnly ? "token in the script" : "token in the hidden input");
        DeviceServer server;
        PfSenseDevice device(server);
        device.setTokenOnlyInScript(scriptOnly);
        PfSenseSession session({.action = DeviceAction::Backup,
                                .target = pfSenseTarget(server, PfSenseDevice::Password),
                                .timeouts = Timeouts});
        EXPECT_EQ(session.url(), "http://" + server.hostPort() + "/diag_backup.php");

        const DeviceAnswer answer = session.send();
        EXPECT_TRUE(answer.ok) << answer.failure.toStdString();
        EXPECT_EQ(answer.body, PfSenseDevice::configuration());
        const QList<RecordedRequest> requests = server.requests();
        EXPECT_EQ(shapesOf(requests),
                  QStringList({"GET /diag_backup.php", "POST /diag_backup.php",
                               "GET /diag_backup.php", "POST /diag_backup.php"}));
        // The comparison above only records a failure, so this assertion has to stop the test
        // before the list is indexed.
        ASSERT_EQ(requests.size(), 4);
        EXPECT_EQ(namesOf(requests[1]),
                  QList<QByteArray>({"__csrf_magic", "usernamefld", "passwordfld", "login"}));
        EXPECT_EQ(SuccessorForms::field(SuccessorForms::fieldsOf(requests[1]), "login"), "Sign In");
        EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(namesOf(requests[3]),
                  QList<QByteArray>({"__csrf_magic", "download", "donotbackuprrd"}));
        // The token of the download is the one of the session after the login.
        EXPECT_NE(SuccessorForms::fieldsOf(requests[1])[0].second,
                  SuccessorForms::fieldsOf(requests[3])[0].second);
        // The credentials travel in the login form; the opening request must not already offer
        // them as Basic authentication.
        EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    }
}

TEST(PfSenseSessionTest, RebootPostsTheRebootFormWithTheRebootPagesToken) {
    DeviceServer server(DeviceServer::Transport::Https);
    PfSenseDevice device(server);
    DeviceTarget target = pfSenseTarget(server, PfSenseDevice::Password);
    target.https = true;
    PfSenseSession session(
        {.action = DeviceAction::Reboot, .target = target, .timeouts = Timeouts});
    EXPECT_EQ(session.url(), "https://" + server.hostPort() + "/diag_reboot.php");

    const DeviceAnswer answer = session.send();
    EXPECT_TRUE(answer.ok) << answer.failure.toStdString();
    const QList<RecordedRequest> requests = server.requests();
    // The login goes through the backup page even for a reboot. The reboot page is then fetched
    // for its own form before anything is posted to it.
    EXPECT_EQ(shapesOf(requests), QStringList({"GET /diag_backup.php", "POST /diag_backup.php",
                                               "GET /diag_reboot.php", "POST /diag_reboot.php"}));
    ASSERT_EQ(requests.size(), 4);
    // The expected token is taken from the request itself, so this pins the names, their order and
    // the two fixed values. A token the device refused would show as further requests, because the
    // session fetches a new one and posts again.
    EXPECT_EQ(
        SuccessorForms::fieldsOf(requests[3]),
        SuccessorForms::Fields({{"__csrf_magic", SuccessorForms::fieldsOf(requests[3])[0].second},
                                {"rebootmode", "Reboot"},
                                {"Submit", "Submit"}}));
}

// Each range of releases gets exactly one reboot post, with the plain reboot's
// mode as its page spells it.
TEST(PfSenseSessionTest, EachReleasesRebootPageGetsTheModeItOffers) {
    // The Button page has no list of modes to read, yet "Reboot" is still expected in the post.
    // For the other two pages the mode has to follow the spelling on offer, which differs in its
    // first letter.
    const struct {
        const char* name;
        PfSenseDevice::RebootPage page;
        QByteArray mode;
    } cases[] = {
        {"2.3 to 2.4: a button, no modes", PfSenseDevice::RebootPage::Button, "Reboot"},
        {"2.5 to 2.7", PfSenseDevice::RebootPage::Modes, "Reboot"},
        {"2.8 and later", PfSenseDevice::RebootPage::LowercaseModes, "reboot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceServer server;
        PfSenseDevice device(server);
        device.setRebootPage(c.page);
        PfSenseSession session({.action = DeviceAction::Reboot,
                                .target = pfSenseTarget(server, PfSenseDevice::Password),
                                .timeouts = Timeouts});
        const DeviceAnswer answer = session.send();
        EXPECT_TRUE(answer.ok) << answer.failure.toStdString();
        const QList<RecordedRequest> requests = server.requests();
        EXPECT_EQ(shapesOf(requests),
                  QStringList({"GET /diag_backup.php", "POST /diag_backup.php",
                               "GET /diag_reboot.php", "POST /diag_reboot.php"}));
        ASSERT_EQ(requests.size(), 4);
        const SuccessorForms::Fields posted = SuccessorForms::fieldsOf(requests[3]);
        // value(0) yields an empty pair when nothing was posted, so a missing body shows up as a
        // mismatch here where an index would run past the end.
        EXPECT_EQ(posted, SuccessorForms::Fields({{"__csrf_magic", posted.value(0).second},
                                                  {"rebootmode", c.mode},
                                                  {"Submit", "Submit"}}));
    }
}

// 2.8 sends a mode it does not know back to its page. That is no ended
// session: the attempt fails with the refused mode, once, and says that a
// further attempt would meet the same.
TEST(PfSenseSessionTest, ARebootModeSentBackToThePageIsALastingRefusal) {
    DeviceServer server;
    PfSenseDevice device(server);
    device.setRebootPage(PfSenseDevice::RebootPage::LowercaseModes);
    // A page that offers a spelling its release refuses.
    server.setHandler([&](const RecordedRequest& request) {
        DeviceReply reply = device.replyTo(request);
        if (request.method == "GET" && request.target == "/diag_reboot.php")
            reply.body.replace("value=\"reboot\"", "value=\"Reboot\"");
        return reply;
    });
    PfSenseSession session({.action = DeviceAction::Reboot,
                            .target = pfSenseTarget(server, PfSenseDevice::Password),
                            .timeouts = Timeouts});
    const DeviceAnswer answer = session.send();
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.lasting);
    // The refusal comes as a redirect, not as an error status, so the session has to tell it apart
    // from an accepted post by more than the status.
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.failure, "The device refused the reboot mode \"Reboot\": it answered with "
                              "its reboot page again.");
    const QList<RecordedRequest> requests = server.requests();
    // Four requests mean that the refused mode was not tried again, unlike a stale token, which
    // earns one more fetch and post.
    EXPECT_EQ(shapesOf(requests), QStringList({"GET /diag_backup.php", "POST /diag_backup.php",
                                               "GET /diag_reboot.php", "POST /diag_reboot.php"}));
    // value(3) gives an empty request if fewer were made, so this check fails cleanly without an
    // assertion on the size.
    EXPECT_EQ(SuccessorForms::field(SuccessorForms::fieldsOf(requests.value(3)), "rebootmode"),
              "Reboot");
    expectNoSecretIn(answer.failure, device.secrets() << PfSenseDevice::Password);
}

TEST(PfSenseSessionTest, RefusalsFailTheAttemptWithTheirReason) {
    // The request count follows from pairs of a GET and a POST. A clean backup takes two pairs,
    // login and download, so 4 requests. One stale token costs one more pair, so 6, whether it
    // hits the login or the later form. Two stale tokens at the login end the attempt after its
    // second pair, at 4. A wrong password stops after the first pair, at 2, and an ended session
    // shows at the third request, the GET after the login.
    const struct {
        const char* name;
        DeviceAction action;
        QByteArray password;
        int staleTokens;
        int staleAfter; // token-checked posts accepted before
        bool expire;
        bool ok;
        QString failure;
        int requests;
    } cases[] = {
        {"wrong password", DeviceAction::Backup, "wrong", 0, 0, false, false,
         "The device refused the user name or password (Username or Password incorrect).", 2},
        {"a stale token at the login is fetched anew", DeviceAction::Backup,
         PfSenseDevice::Password, 1, 0, false, true, "", 6},
        {"a stale token at the download is fetched anew", DeviceAction::Backup,
         PfSenseDevice::Password, 1, 1, false, true, "", 6},
        {"a stale token at the reboot is fetched anew", DeviceAction::Reboot,
         PfSenseDevice::Password, 1, 1, false, true, "", 6},
        {"a second stale token ends the attempt", DeviceAction::Backup, PfSenseDevice::Password, 2,
         0, false, false, "The device refused the form's request token (CSRF check failed).", 4},
        {"stale tokens at the login and the download", DeviceAction::Backup,
         PfSenseDevice::Password, 2, 1, false, false,
         "The device refused the form's request token (CSRF check failed).", 6},
        {"an ended session", DeviceAction::Backup, PfSenseDevice::Password, 0, 0, true, false,
         "The device ended the session: it answered with its login page.", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceServer server;
        PfSenseDevice device(server);
        // The device lets staleAfter checked posts pass and refuses the next staleTokens ones.
        // With 1 and 0 the login post is refused; with 1 and 1 the login passes and the post after
        // it is refused.
        device.refuseTokens(c.staleTokens, c.staleAfter);
        device.setSessionsExpire(c.expire);
        PfSenseSession session({.action = c.action,
                                .target = pfSenseTarget(server, c.password),
                                .timeouts = Timeouts});
        const DeviceAnswer answer = session.send();
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.failure, c.failure);
        EXPECT_EQ(server.requestCount(), c.requests);
        expectNoSecretIn(answer.failure, device.secrets() << c.password);

        // The next attempt starts over with a session of its own.
        server.clearRequests();
        // Token refusals are switched off, but the wrong password and the expiring sessions stay,
        // so this attempt may fail again and its answer is not looked at. What counts is that its
        // first request carries no cookie from the attempt before.
        device.refuseTokens(0);
        session.send();
        ASSERT_GE(server.requestCount(), 1);
        EXPECT_FALSE(server.requests()[0].hasHeader("Cookie"));
    }
}

namespace {

// A wrong target keeps the right user or key and replaces only the password or secret, as the test
// for right comes first in the chain.
DeviceTarget opnSenseTarget(const DeviceServer& server, bool apiKey, bool right = true) {
    const QByteArray user = apiKey ? OpnSenseDevice::Key : OpnSenseDevice::User;
    const QByteArray pass = !right   ? QByteArray("nope")
                            : apiKey ? OpnSenseDevice::Secret
                                     : OpnSenseDevice::Password;
    return {server.hostPort(), QString::fromUtf8(user), QString::fromUtf8(pass), false};
}

} // namespace

TEST(OpnSenseSessionTest, AnApiKeyBacksUpAndRebootsThroughTheApi) {
    DeviceServer server;
    OpnSenseDevice device(server);
    OpnSenseSession backup({.action = DeviceAction::Backup,
                            .target = opnSenseTarget(server, true),
                            .timeouts = Timeouts});
    EXPECT_EQ(backup.url(), "http://" + server.hostPort() + "/api/core/backup/download/this");
    const DeviceAnswer saved = backup.send();
    EXPECT_TRUE(saved.ok) << saved.failure.toStdString();
    EXPECT_EQ(saved.body, OpnSenseDevice::configuration());
    // The session reports the way that worked, in the form in which a later session can be given
    // it at construction.
    EXPECT_EQ(backup.kindState(), "API");

    OpnSenseSession reboot({.action = DeviceAction::Reboot,
                            .target = opnSenseTarget(server, true),
                            .timeouts = Timeouts});
    const DeviceAnswer rebooted = reboot.send();
    EXPECT_TRUE(rebooted.ok) << rebooted.failure.toStdString();
    const QList<RecordedRequest> requests = server.requests();
    // With an API key each action is a single request: there is no login, no page and no token to
    // fetch.
    EXPECT_EQ(shapesOf(requests),
              QStringList({"GET /api/core/backup/download/this", "POST /api/core/system/reboot"}));
    ASSERT_EQ(requests.size(), 2);
    // The reboot post has no body, and it must say so with an explicit length of zero.
    EXPECT_EQ(requests[1].header("Content-Length"), "0");
    EXPECT_EQ(requests[1].body, "");
}

TEST(OpnSenseSessionTest, AUserAndPasswordGoThroughTheLegacyPageAndAreRememberedAsWeb) {
    DeviceServer server;
    OpnSenseDevice device(server);
    OpnSenseSession backup({.action = DeviceAction::Backup,
                            .target = opnSenseTarget(server, false),
                            .timeouts = Timeouts});
    const DeviceAnswer saved = backup.send();
    EXPECT_TRUE(saved.ok) << saved.failure.toStdString();
    EXPECT_EQ(saved.body, OpnSenseDevice::configuration());
    EXPECT_EQ(backup.kindState(), "Web");
    QList<RecordedRequest> requests = server.requests();
    // With no remembered way the API is tried first, and its refusal leads on to the pages. After
    // the login the download is posted at once, without the fresh GET that a pfSense session makes
    // in between.
    EXPECT_EQ(shapesOf(requests),
              QStringList({"GET /api/core/backup/download/this", "GET /diag_backup.php",
                           "POST /diag_backup.php", "POST /diag_backup.php"}));
    ASSERT_EQ(requests.size(), 4);
    // The token goes out twice in the login post, as this header and as the first form field, and
    // both must carry the same value.
    const QByteArray token = requests[2].header("X-CSRFToken");
    ASSERT_FALSE(token.isEmpty());
    const auto login = SuccessorForms::fieldsOf(requests[2]);
    ASSERT_EQ(login.size(), 4);
    EXPECT_TRUE(login[0].first.startsWith("Wq")); // the session's own field name
    EXPECT_EQ(login[0].second, token);
    // mid(1) drops the token field, whose name changes with the session and so can't be compared
    // with a fixed list.
    EXPECT_EQ(namesOf(requests[2]).mid(1),
              QList<QByteArray>({"usernamefld", "passwordfld", "login"}));
    EXPECT_EQ(SuccessorForms::field(login, "login"), "1");
    EXPECT_EQ(namesOf(requests[3]).mid(1), QList<QByteArray>({"download", "donotbackuprrd"}));
    EXPECT_EQ(SuccessorForms::field(SuccessorForms::fieldsOf(requests[3]), "donotbackuprrd"), "on");

    // The way that worked comes first from then on, in a later attempt and a later run.
    server.clearRequests();
    // The same session object is used again, so it has to remember the way by itself. The reboot
    // below is a new object that learns it from kindState, as after a restart of the program.
    EXPECT_TRUE(backup.send().ok);
    EXPECT_EQ(server.requests().value(0).target, "/diag_backup.php");
    server.clearRequests();
    OpnSenseSession reboot({.action = DeviceAction::Reboot,
                            .target = opnSenseTarget(server, false),
                            .timeouts = Timeouts,
                            .kindState = "Web"});
    const DeviceAnswer rebooted = reboot.send();
    EXPECT_TRUE(rebooted.ok) << rebooted.failure.toStdString();
    requests = server.requests();
    // A web user's reboot is a mix: the login runs through the page, but the reboot goes to the
    // API. With "Web" remembered, no API request comes before the login.
    EXPECT_EQ(shapesOf(requests), QStringList({"GET /diag_backup.php", "POST /diag_backup.php",
                                               "POST /api/core/system/reboot"}));
    ASSERT_EQ(requests.size(), 3);
    // The API call rests on the web session alone: no Basic header, but the session's cookie and
    // the same token that the login post carried.
    EXPECT_FALSE(requests[2].hasHeader("Authorization"));
    EXPECT_EQ(requests[2].header("X-CSRFToken"), requests[1].header("X-CSRFToken"));
    EXPECT_TRUE(requests[2].header("Cookie").startsWith("PHPSESSID="));
}

// Before 24.1 the API has no backup controller and says so with a 400: the
// backup goes through the pages, byte for byte, and is remembered as "Web".
TEST(OpnSenseSessionTest, AnApiWithoutTheBackupControllerSendsTheBackupToThePages) {
    DeviceServer server;
    OpnSenseDevice device(server);
    device.setWithoutBackupApi(true);
    OpnSenseSession backup({.action = DeviceAction::Backup,
                            .target = opnSenseTarget(server, false),
                            .timeouts = Timeouts});
    const DeviceAnswer saved = backup.send();
    EXPECT_TRUE(saved.ok) << saved.failure.toStdString();
    EXPECT_EQ(saved.body, OpnSenseDevice::configuration());
    EXPECT_EQ(backup.kindState(), "Web");
    const QList<RecordedRequest> requests = server.requests();
    EXPECT_EQ(shapesOf(requests),
              QStringList({"GET /api/core/backup/download/this", "GET /diag_backup.php",
                           "POST /diag_backup.php", "POST /diag_backup.php"}));
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(namesOf(requests[3]).mid(1), QList<QByteArray>({"download", "donotbackuprrd"}));
    // The web user's password went to the login form only, never as an API key.
    EXPECT_EQ(requests[0].header("Authorization"),
              "Basic " + (OpnSenseDevice::User + ":" + OpnSenseDevice::Password).toBase64());
    // The Basic header belongs to the first request, the one to the API. Once the attempt has
    // moved on to the pages, no request may carry it again.
    for (const RecordedRequest& request : requests.mid(1))
        EXPECT_FALSE(request.hasHeader("Authorization"));

    // Wrong credentials are named as such, as on the releases with the API.
    for (const bool apiKey : {false, true}) {
        SCOPED_TRACE(apiKey ? "an API key" : "a web user");
        server.clearRequests();
        OpnSenseSession refused({.action = DeviceAction::Backup,
                                 .target = opnSenseTarget(server, apiKey, false),
                                 .timeouts = Timeouts});
        const DeviceAnswer answer = refused.send();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.failure,
                  "The device refused the host's credentials, both as an API key and secret and "
                  "as the web interface's user name and password.");
        EXPECT_EQ(shapesOf(server.requests()),
                  QStringList({"GET /api/core/backup/download/this", "GET /diag_backup.php",
                               "POST /diag_backup.php"}));
    }
}

TEST(OpnSenseSessionTest, RefusalsFailTheAttemptWithTheirReason) {
    // The two stale columns work as in the pfSense table: how many checked posts are refused, and
    // how many pass before that. An ended session has two texts because the two actions meet it
    // differently: the backup is answered with the login page, while the reboot is refused by the
    // API.
    const struct {
        const char* name;
        DeviceAction action;
        bool apiKey;
        bool right;
        int staleTokens;
        int staleAfter;
        bool expire;
        bool ok;
        QString failure;
    } cases[] = {
        {"wrong key and wrong password", DeviceAction::Backup, true, false, 0, 0, false, false,
         "The device refused the host's credentials, both as an API key and secret and as the "
         "web interface's user name and password."},
        {"a stale token at the login is fetched anew", DeviceAction::Backup, false, true, 1, 0,
         false, true, ""},
        {"a stale token at the download is fetched anew", DeviceAction::Backup, false, true, 1, 1,
         false, true, ""},
        {"a stale token at the reboot is fetched anew", DeviceAction::Reboot, false, true, 1, 1,
         false, true, ""},
        {"a second stale token ends the attempt", DeviceAction::Backup, false, true, 2, 0, false,
         false, "The device refused the form's request token."},
        {"two stale tokens in one attempt", DeviceAction::Reboot, false, true, 2, 0, false, false,
         "The device refused the form's request token."},
        {"an ended session", DeviceAction::Backup, false, true, 0, 0, true, false,
         "The device ended the session: it answered with its login page."},
        {"an ended session at the reboot", DeviceAction::Reboot, false, true, 0, 0, true, false,
         "The device ended the session: its API refused the session."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceServer server;
        OpnSenseDevice device(server);
        device.refuseTokens(c.staleTokens, c.staleAfter);
        device.setSessionsExpire(c.expire);
        const DeviceTarget target = opnSenseTarget(server, c.apiKey, c.right);
        OpnSenseSession session({.action = c.action, .target = target, .timeouts = Timeouts});
        const DeviceAnswer answer = session.send();
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.failure, c.failure);
        // The user name is held back as well as the password, because for an API key it is the key
        // itself.
        expectNoSecretIn(answer.failure, device.secrets()
                                             << target.user.toUtf8() << target.password.toUtf8());
    }
}

TEST(MonowallSessionTest, ASuccessorsLoginPageNamesTheKindAndHowToSetIt) {
    const struct {
        const char* name;
        DeviceAction action;
        bool pfSense;
        QString failure;
    } cases[] = {
        {"backup from pfSense", DeviceAction::Backup, true,
         "The device answered with the login page of pfSense, not as m0n0wall does: set the "
         "host's Device to pfSense in the host editor, or run \"cfgvault host edit 'fw one' "
         "--kind pfsense\"."},
        {"reboot on OPNsense", DeviceAction::Reboot, false,
         "The device answered with the login page of OPNsense, not as m0n0wall does: set the "
         "host's Device to OPNsense in the host editor, or run \"cfgvault host edit 'fw one' "
         "--kind opnsense\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceServer server;
        // Both answer any page without a session with their login page.
        server.setHandler([&](const RecordedRequest&) {
            DeviceServer scratch;
            if (c.pfSense) {
                PfSenseDevice device(scratch);
                return device.replyTo(RecordedRequest{{}, "GET", "/diag_backup.php"});
            }
            OpnSenseDevice device(scratch);
            return device.replyTo(RecordedRequest{{}, "GET", "/diag_backup.php"});
        });
        // The alias has a blank in it so that the command suggested in the failure text has to
        // quote it, as in 'fw one'.
        MonowallSession session({.action = c.action,
                                 .alias = "fw one",
                                 .target = {server.hostPort(), "admin", "pw", false},
                                 .timeouts = Timeouts});
        const DeviceAnswer answer = session.send();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.failure, c.failure);
    }
}

// Both successors' sessions are held to an HTTPS host's key as the m0n0wall
// request is: the key seen first is learnt, and another pinned one ends the
// attempt before any request, so before any credential, reaches the device.
TEST(SuccessorSessionTest, HttpsSessionsAreHeldToThePinnedKey) {
    // The pin has the prefix and the length of a base64 SHA-256 digest, so the attempt fails
    // because the key differs and not because the pin is too short.
    const QString otherKey = "sha256//" + QString(44, 'A');
    for (const bool pfSense : {true, false}) {
        SCOPED_TRACE(pfSense ? "pfSense" : "OPNsense");
        for (const bool pinned : {false, true}) {
            DeviceServer server(DeviceServer::Transport::Https);
            // The pfSense device also answers the OPNsense session. That is enough here, since the
            // unpinned rounds check the key and that requests arrived, not whether the backup
            // succeeded.
            PfSenseDevice pfDevice(server);
            DeviceTarget target = pfSenseTarget(server, PfSenseDevice::Password);
            target.https = true;
            // An empty pin means that no key is known yet, and the session takes the one
            // presented.
            target.pin = pinned ? otherKey : QString();
            std::unique_ptr<DeviceSession> session;
            if (pfSense)
                session = std::make_unique<PfSenseSession>(DeviceSessionSetup{
                    .action = DeviceAction::Backup, .target = target, .timeouts = Timeouts});
            else
                session = std::make_unique<OpnSenseSession>(DeviceSessionSetup{
                    .action = DeviceAction::Backup, .target = target, .timeouts = Timeouts});
            const DeviceAnswer answer = session->send();
            const DeviceKeyState key = session->keyState();
            // The key that the server presented is reported in both cases, so a changed key can be
            // shown next to the pinned one. This state is read after send(), which makes the
            // connection.
            EXPECT_EQ(key.presented, server.pin());
            EXPECT_EQ(key.changed, pinned);
            if (pinned) {
                EXPECT_FALSE(answer.ok);
                // Refusing the key after a request had gone out would be too late, so an empty
                // record matters here as much as the failed answer.
                EXPECT_TRUE(server.requests().isEmpty());
                EXPECT_FALSE(server.sawAuthorization());
            } else {
                // After a first contact, the learnt key is handed back as the pin for later
                // attempts.
                EXPECT_EQ(key.pin, server.pin());
                EXPECT_FALSE(server.requests().isEmpty());
            }
        }
    }
}

// A successor's attempt takes several requests, each well within the limits
// of a request; the attempt's deadline covers them together.
TEST(PfSenseSessionTest, TheDeadlineCoversEveryRequestOfTheAttempt) {
    DeviceServer server;
    PfSenseDevice device(server);
    // Every reply takes 400 ms, far below the 2000 ms allowed for a request, but a backup needs
    // four of them. Two replies end at about 800 ms, and the third would end at about 1200 ms,
    // past the deadline of 1000 ms. The fourth request, which is the download, is therefore never
    // sent.
    server.setHandler([&](const RecordedRequest& request) {
        DeviceReply reply = device.replyTo(request);
        reply.delay = 400ms;
        return reply;
    });
    PfSenseSession session({.action = DeviceAction::Backup,
                            .target = pfSenseTarget(server, PfSenseDevice::Password),
                            .timeouts = DeviceTimeouts{2000ms, 2000ms, 1000ms}});
    const DeviceAnswer answer = session.send();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.failure,
              "The attempt took longer than its deadline of 1 s (setting \"attempt-deadline\").");
    // The login went through, each request in time; the download never came.
    EXPECT_GE(server.requestCount(), 2);
    for (const RecordedRequest& request : server.requests())
        EXPECT_FALSE(namesOf(request).contains("download")) << request.raw.toStdString();
}

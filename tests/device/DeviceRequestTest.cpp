/*
 * Sends the backup and reboot forms to local servers and checks both ends: the bytes that arrived
 * and the answer that came back. A test usually sets or queues replies on a DeviceServer, builds a
 * DeviceRequest from a form, a host, credentials and the https cell, calls send, and then reads
 * the recorded requests. Queued replies are used up before the default one. Which hosts want a
 * request token is remembered outside the request objects, so a test that counts requests depends
 * on that memory as well.
 */
#include "device/DeviceRequest.h"
#include "device/AnswerFile.h"
#include "device/RequestTokenHosts.h"
#include "support/QtPrinters.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingPort.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;
using namespace std::chrono_literals;

namespace {

// Short limits, so that the tests with a silent device end soon. The slow reply further down waits
// 2500 ms, longer than either of them.
const DeviceTimeouts Quick{2000ms, 1s};

// The boundary of a recorded request, checked against "--------" + MMDDYYhhmmss + zzz.
QByteArray checkedBoundary(const RecordedRequest& request) {
    // Group 1 takes in the eight dashes, as they belong to the boundary itself; a delimiter line
    // in the body puts two more in front.
    static const QRegularExpression shape(QStringLiteral(
        "^multipart/form-data; boundary=(--------(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])[0-9]{2}"
        "([01][0-9]|2[0-3])[0-5][0-9][0-5][0-9][0-9]{3})$"));
    const auto match = shape.match(QString::fromLatin1(request.header("Content-Type")));
    EXPECT_TRUE(match.hasMatch()) << request.header("Content-Type").toStdString();
    // EXPECT does not stop the test, so after a mismatch this returns an empty array and the
    // caller's comparison runs on it.
    return match.captured(1).toLatin1();
}

} // namespace

TEST(DeviceRequestTest, SendsTheExactRequestOfBothForms) {
    // A host remembered as wanting a token is sent a GET before the form, which would break the
    // count of one request below.
    RequestTokenHosts::clear();
    DeviceServer server;
    const struct {
        const DeviceForm& form;
        QString user, pass;
        QByteArray expected;
    } cases[] = {
        {DeviceForm::backup(), "admin", "m0n0",
         "POST /diag_backup.php HTTP/1.0\r\n"
         "Host: 127.0.0.1:PORT\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
         "Content-Type: multipart/form-data; boundary=BOUNDARY\r\n"
         "Accept: text/html, */*\r\n"
         "Authorization: Basic YWRtaW46bTBuMA==\r\n"
         "Connection: close\r\n"
         "Content-Length: 131\r\n"
         "\r\n"
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"Submit\"\r\n"
         "\r\n"
         "Download configuration\r\n"
         "\r\n"
         "--BOUNDARY--\r\n"},
        // Empty credentials still give an Authorization header: Base64 of ":".
        {DeviceForm::reboot(), "", "",
         "POST /reboot.php HTTP/1.0\r\n"
         "Host: 127.0.0.1:PORT\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
         "Content-Type: multipart/form-data; boundary=BOUNDARY\r\n"
         "Accept: text/html, */*\r\n"
         "Authorization: Basic Og==\r\n"
         "Connection: close\r\n"
         "Content-Length: 199\r\n"
         "\r\n"
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"Submit\"\r\n"
         "\r\n"
         " Yes \r\n"
         "--BOUNDARY\r\n"
         "Content-Disposition: form-data; name=\"Submit1\"\r\n"
         "\r\n"
         " Yes1 \r\n"
         "\r\n"
         "--BOUNDARY--\r\n"},
    };
    // The expected lengths count the real boundary of 23 characters, not the placeholder. Backup:
    // 27 for the opening delimiter line, 47 for the header line, 2 for the empty line, 24 for the
    // value line, 2 for the empty line after it and 29 for the closing delimiter make 131.
    for (const auto& c : cases) {
        server.clearRequests();
        DeviceRequest request(c.form, server.hostPort(), c.user, c.pass, "0");
        ASSERT_TRUE(request.send().ok);
        ASSERT_EQ(server.requestCount(), 1);
        const RecordedRequest sent = server.requests().front();
        const QByteArray boundary = checkedBoundary(sent);
        EXPECT_EQ(boundary, request.boundary());
        QByteArray raw = sent.raw;
        // The boundary has to be replaced before the port: the port's digits might also occur
        // among the boundary's fifteen, and replacing them first would leave a boundary that is no
        // longer found.
        raw.replace(boundary, "BOUNDARY").replace(QByteArray::number(server.port()), "PORT");
        EXPECT_EQ(raw.toStdString(), c.expected.toStdString());
    }
}

TEST(DeviceRequestTest, EveryAttemptOfAHostSendsTheSameBody) {
    DeviceServer server;
    // The queued 500 answers the first send; the second gets the server's default reply, which
    // succeeds.
    server.enqueue(DeviceReply::withStatus(500));
    DeviceRequest request(DeviceForm::reboot(), server.hostPort(), "u", "p", "0");
    EXPECT_FALSE(request.send().ok);
    EXPECT_TRUE(request.send().ok);
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2);
    // The boundary holds the time down to the millisecond, so equal raw bytes show that the second
    // send reused it along with the body.
    EXPECT_EQ(sent[0].raw, sent[1].raw);
    EXPECT_EQ(sent[0].body, request.body());
}

TEST(DeviceRequestTest, SchemeFollowsHttpsCellAndHostCellIsUsedUnchanged) {
    const struct {
        QString host, https, url;
    } cases[] = {
        {"fw.example", "1", "https://fw.example/reboot.php"},
        {"fw.example", "0", "http://fw.example/reboot.php"},
        {"fw.example", "", "http://fw.example/reboot.php"},
        {"fw.example", "yes", "http://fw.example/reboot.php"},
        {"fw.example", "1 ", "http://fw.example/reboot.php"},
        {"10.0.0.1:8443", "1", "https://10.0.0.1:8443/reboot.php"},
        {" fw ", "0", "http:// fw /reboot.php"},
    };
    // Just the exact text "1" selects https; "yes" and "1 " with a trailing blank fall back to
    // http. The blanks in " fw " reach the URL untrimmed. Nothing is sent here, as url() can be
    // read before send.
    for (const auto& c : cases) {
        DeviceRequest request(DeviceForm::reboot(), c.host, "", "", c.https);
        EXPECT_EQ(request.url(), c.url);
    }
}

TEST(DeviceRequestTest, ReachesTheHostAsTypedOverTlsAndIpv6) {
    DeviceServer tls(DeviceServer::Transport::Https);
    DeviceServer v6(DeviceServer::Transport::Http, "::1");
    const struct {
        QString host, https;
        DeviceServer& server;
    } cases[] = {
        {tls.hostPort(), "1", tls},
        {v6.hostPort(), "0", v6},
    };
    // The Host header has to repeat the cell's text, port included, for the TLS server as well as
    // for the one on ::1.
    for (const auto& c : cases) {
        DeviceRequest request(DeviceForm::backup(), c.host, "", "", c.https, Quick);
        ASSERT_TRUE(request.send().ok) << c.host.toStdString();
        EXPECT_EQ(c.server.requests().back().header("Host"), c.host.toLatin1());
    }
}

TEST(DeviceRequestTest, OnlyTwoHundredsSucceedAndBodiesComeBackByteForByte) {
    DeviceServer server;
    // The length is given because of the zero byte: without it the array would end there, after 9
    // of the 15 bytes.
    const QByteArray binary("<?xml?>\r\n\x00\xff\xfe\r\r\n", 15);
    const struct {
        int status;
        bool ok;
    } cases[] = {{200, true},  {204, true},  {299, true},  {302, false},
                 {301, false}, {401, false}, {403, false}, {500, false}};
    for (const auto& c : cases) {
        server.clearRequests();
        DeviceReply reply = DeviceReply::withStatus(c.status, binary);
        // The Location points back at this server, so a redirect that was followed would show up
        // as a second recorded request.
        reply.headers << "Location: http://127.0.0.1:" + QByteArray::number(server.port()) + "/";
        server.enqueue(reply);
        // A 403 refuses the form as a device wanting a request token would; the
        // page then fetched answers 403 too.
        const bool refusal = c.status == 403;
        if (refusal)
            server.enqueue(reply);
        DeviceRequest request(DeviceForm::backup(), server.hostPort(), "", "", "0");
        const DeviceRequest::Answer answer = request.send();
        EXPECT_EQ(answer.ok, c.ok) << c.status;
        EXPECT_EQ(answer.status, c.status);
        // A 204 answer has no body by definition.
        EXPECT_EQ(answer.body, c.ok && c.status != 204 ? binary : QByteArray());
        // The failure text is empty exactly when the attempt succeeded, so callers can rely on a
        // reason being there.
        EXPECT_EQ(answer.failure.isEmpty(), c.ok) << c.status;
        // The 500 case follows the 403 case on the same host and still expects a single request: a
        // refusal whose page held no token does not make the host one that starts with a GET.
        EXPECT_EQ(server.requestCount(), refusal ? 2 : 1) << "redirects are not followed";
    }
}

// A large answer goes on arriving in a hidden file of the answer folder, its
// start kept in memory for the checks; the file goes with the answer unless it
// was put in place. Without an answer folder everything stays in memory.
TEST(DeviceRequestTest, ALargeAnswerGoesOnInAFileOfTheAnswerFolder) {
    DeviceServer server;
    QByteArray large = "<?xml version=\"1.0\"?>\n<m0n0wall>\n";
    // Three times the bound makes sure the answer crosses it, and the running number in the rules
    // makes lost or swapped pieces visible in the comparison.
    while (large.size() < 3 * DeviceTransfer::SpillBytes)
        large += "\t<rule>" + QByteArray::number(large.size()) + "</rule>\n";
    large += "</m0n0wall>\n";
    server.setDefaultReply(DeviceReply::ok(large));
    QTemporaryDir folder;
    {
        // The request and both answers live in this inner block, so their destructors have run by
        // the time the folder is listed below.
        DeviceRequest request(DeviceForm::backup(), server.hostPort(), "", "", "0");
        request.setAnswerFolder(folder.path());
        const DeviceRequest::Answer answer = request.send();
        ASSERT_TRUE(answer.ok) << answer.failure.toStdString();
        ASSERT_TRUE(answer.file);
        // The start up to the piece that went past the bound stays in memory.
        EXPECT_TRUE(!answer.body.isEmpty() && answer.body.size() <= DeviceTransfer::SpillBytes &&
                    large.startsWith(answer.body))
            << answer.body.size();
        // The file holds the whole answer, including the start that is also kept in body; it is
        // not just the remainder.
        EXPECT_EQ(answer.file->size(), large.size());
        QByteArray back;
        EXPECT_TRUE(answer.file->readBack([&](QByteArrayView piece) { back += piece; }));
        EXPECT_TRUE(back == large) << back.size();
        EXPECT_TRUE(QFileInfo(answer.file->path()).fileName().startsWith('.'));
        // Access is for the owner alone. Qt reports the owner's rights a second time as the User
        // flags when the current user owns the file, hence four flags for two rights.
        EXPECT_EQ(QFile::permissions(answer.file->path()),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                      QFileDevice::WriteUser);

        // A second send of the same request gets a file of its own. Once moved to its final name,
        // that file has to survive the end of the answer.
        const DeviceRequest::Answer kept = request.send();
        ASSERT_TRUE(kept.file);
        EXPECT_TRUE(kept.file->moveTo(folder.filePath("config.xml")).ok());
    }
    // QDir::Hidden is needed here: without it a leftover dot file of the first answer would go
    // unnoticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.xml"});
    EXPECT_EQ(QFileInfo(folder.filePath("config.xml")).size(), large.size());

    // Same device and same answer, but setAnswerFolder is not called, so body has to hold
    // everything and file stays empty.
    DeviceRequest inMemory(DeviceForm::backup(), server.hostPort(), "", "", "0");
    const DeviceRequest::Answer answer = inMemory.send();
    EXPECT_FALSE(answer.file);
    EXPECT_TRUE(answer.body == large) << answer.body.size();
}

TEST(DeviceRequestTest, SilentDroppedRefusedAndMismatchedDevicesFailTheAttempt) {
    using T = DeviceServer::Transport;
    DeviceReply slow = DeviceReply::ok();
    slow.delay = 2500ms;
    const struct {
        const char* name;
        std::optional<T> transport; // none: no server at all
        DeviceReply reply;
        QString https;
    } cases[] = {
        {"stalled", T::Http, DeviceReply::stall(), "0"},
        {"stalled after the TLS handshake", T::Https, DeviceReply::stall(), "1"},
        {"answering after the stall time", T::Http, slow, "0"},
        {"dropped", T::Http, DeviceReply::drop(), "0"},
        {"dropped after the TLS handshake", T::Https, DeviceReply::drop(), "1"},
        {"refused", std::nullopt, {}, "0"},
        {"TLS to a plain server", T::Http, DeviceReply::ok(), "1"},
        {"plain to a TLS server", T::Https, DeviceReply::ok(), "0"},
    };
    for (const auto& c : cases) {
        std::optional<DeviceServer> server;
        // The refusing port is used just for the row without a transport; the other rows take the
        // address of the server built for them.
        RefusingPort refusing;
        if (c.transport) {
            server.emplace(*c.transport);
            server->setDefaultReply(c.reply);
        }
        const QString host = server ? server->hostPort() : refusing.hostPort();
        DeviceRequest request(DeviceForm::backup(), host, "secret-user", "secret-pass", c.https,
                              Quick);
        const DeviceRequest::Answer answer = request.send();
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_FALSE(answer.failure.isEmpty()) << c.name;
        // Both the user and the password contain "secret", so one search covers either of them
        // leaking into the text meant for the user.
        EXPECT_FALSE(answer.failure.contains("secret")) << answer.failure.toStdString();
    }
}

TEST(DeviceRequestTest, EmptyHostFailsWithoutLookingAnythingUp) {
    // All three have nothing before the first slash, so "/fw" counts as a missing host and not as
    // a host named fw.
    for (const QString& host : {QString(), QStringLiteral("/"), QStringLiteral("/fw")}) {
        DeviceRequest request(DeviceForm::backup(), host, "", "", "0");
        const DeviceRequest::Answer answer = request.send();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.failure, "No host name or address is given.");
    }
}

TEST(DeviceRequestTest, SpeaksModernAndLegacyTls) {
    DeviceServer modern(DeviceServer::Transport::Https);
    DeviceServer legacy(DeviceServer::Transport::LegacyTls10);
    DeviceReply abrupt = DeviceReply::ok();
    // With no Content-Length either, the closed connection is the one sign that the body is
    // complete.
    abrupt.contentLength = false;
    abrupt.closeNotify = false; // old servers end the body by closing, without close_notify
    const struct {
        DeviceServer& server;
        DeviceReply reply;
        QByteArray version;
    } cases[] = {
        {modern, DeviceReply::ok(), "TLSv1.3"},
        {legacy, DeviceReply::ok(), "TLSv1"},
        {legacy, abrupt, "TLSv1"},
    };
    for (const auto& c : cases) {
        c.server.enqueue(c.reply);
        DeviceRequest request(DeviceForm::backup(), c.server.hostPort(), "", "", "1", Quick);
        const DeviceRequest::Answer answer = request.send();
        EXPECT_TRUE(answer.ok) << answer.failure.toStdString();
        // The body is compared in full, so the abruptly closed answer must neither be reported as
        // an error nor lose its end.
        EXPECT_EQ(answer.body, DeviceReply::configuration());
        EXPECT_EQ(c.server.requests().back().tlsVersion, c.version);
    }
    EXPECT_EQ(legacy.requests().back().tlsCipher, "AES256-SHA");
}

TEST(DeviceRequestTest, PlainHostAfterHttpsHostIsSentPlain) {
    DeviceServer tls(DeviceServer::Transport::Https);
    DeviceServer plain;
    // The TLS request goes first on purpose: settings left over from it would show in the plain
    // request that follows.
    EXPECT_TRUE(DeviceRequest(DeviceForm::backup(), tls.hostPort(), "", "", "1").send().ok);
    EXPECT_TRUE(DeviceRequest(DeviceForm::backup(), plain.hostPort(), "", "", "0").send().ok);
    // An empty version marks a connection without TLS; the readable request line below confirms it
    // from the bytes themselves.
    EXPECT_EQ(plain.requests().front().tlsVersion, QByteArray());
    EXPECT_TRUE(plain.requests().front().raw.startsWith("POST /diag_backup.php HTTP/1.0\r\n"));
}

// A session cookie a device set over HTTPS never travels, in clear text, to
// another host on the same address, nor to the next attempt at the same host.
// (The page and the form of one attempt share theirs: RequestTokenTest.)
TEST(DeviceRequestTest, CookiesStayWithTheAttemptThatGotThem) {
    DeviceServer tls(DeviceServer::Transport::Https);
    DeviceServer plain; // 127.0.0.1 too, on another port
    DeviceReply login = DeviceReply::ok();
    login.headers << "Set-Cookie: PHPSESSID=abc123; path=/";
    tls.setDefaultReply(login);
    DeviceRequest secure(DeviceForm::backup(), tls.hostPort(), "", "", "1", Quick);
    EXPECT_TRUE(secure.send().ok);
    EXPECT_TRUE(
        DeviceRequest(DeviceForm::backup(), plain.hostPort(), "", "", "0", Quick).send().ok);
    // This is the same object as in the first send, so a cookie kept in the request, and not just
    // one kept between requests, would show up here.
    EXPECT_TRUE(secure.send().ok);
    ASSERT_EQ(tls.requestCount(), 2);
    ASSERT_EQ(plain.requestCount(), 1);
    for (const RecordedRequest& request : tls.requests() + plain.requests())
        EXPECT_FALSE(request.hasHeader("Cookie")) << request.raw.toStdString();
}

// A device that keeps the answer coming a byte at a time defeats the stall
// limit; the attempt's deadline ends it, naming the setting.
TEST(DeviceRequestTest, AnAttemptEndsAtItsDeadlineThoughBytesKeepComing) {
    DeviceServer server;
    server.setDefaultReply(DeviceReply::dribbling(200ms));
    // The third limit is the attempt's deadline. The reply's pauses of 200 ms stay well below the
    // other two, so the 1500 ms deadline is what ends the attempt.
    DeviceRequest request(DeviceForm::backup(), server.hostPort(), "", "", "0",
                          DeviceTimeouts{2000ms, 1000ms, 1500ms});
    const DeviceRequest::Answer answer = request.send();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(
        answer.failure,
        "The attempt took longer than its deadline of 1500 ms (setting \"attempt-deadline\").");
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(DeviceRequestTest, BoundaryIsTheMomentAsFifteenDigits) {
    // 7 March 2024, 21:05:09.042 becomes 03 07 24 21 05 09 042: month before day, two digits of
    // the year, and zeros filled in so that the length stays at fifteen.
    const QDateTime moment(QDate(2024, 3, 7), QTime(21, 5, 9, 42));
    EXPECT_EQ(DeviceRequest::boundaryAt(moment), "--------030724210509042");
}

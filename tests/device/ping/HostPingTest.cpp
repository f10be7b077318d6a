/*
 * Tests the single line of text that pingHost gives for a host. Most cases hand it a
 * FakeTransport, which answers from preset fields and records the family, target, bytes and
 * timeout it was asked for, so nothing reaches a network. The others use real ICMP sockets on
 * loopback; where a case needs changed kernel settings or dropped rights, inPrivateNetwork runs it
 * in a forked child and sends the line back through a pipe. Cases that the machine's rights do not
 * allow are skipped, not failed.
 */
#include "device/HostPing.h"

#include "support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cfgvault {
namespace {

using namespace std::chrono_literals;

const IpAddress Loopback = IpAddress::fromIpv4(0x7f000001);

// Sets only the last of the 16 bytes, so the result is ::1 as long as a default IpAddress starts
// with zero bytes.
IpAddress ipv6Loopback() {
    IpAddress address;
    address.family = IpAddress::Family::V6;
    address.bytes[15] = 1;
    return address;
}

// "Reply from:  <host>  [<address>]  with  time = N ms" for the host text as typed, where
// `address` is a pattern of the address text.
QRegularExpression replyFrom(const QString& host, const QString& address) {
    // The host is escaped, so its dots match only dots, but `address` goes in as a pattern and
    // callers must escape it themselves. The capture group also keeps an alternation such as
    // 127\.0\.0\.1|::1 inside the brackets instead of splitting the whole expression.
    return QRegularExpression(QStringLiteral("^Reply from:  ") + QRegularExpression::escape(host) +
                              QStringLiteral("  \\[(") + address +
                              QStringLiteral(")\\]  with  time = \\d+ ms$"));
}

QRegularExpression loopbackReply(const QString& host) {
    return replyFrom(host, QStringLiteral("127\\.0\\.0\\.1"));
}

// "localhost" is whichever loopback address the system lists first for it.
QRegularExpression anyLoopbackReply(const QString& host) {
    return replyFrom(host, QStringLiteral("127\\.0\\.0\\.1|::1"));
}

// An echo transport that answers as told and remembers what it was asked.
class FakeTransport : public EchoTransport {
public:
    // When set, open() fails and hands this text over as the reason.
    std::optional<QString> openFailure;
    // While empty, each echo counts as unanswered, which is how the tests get the error line
    // without waiting.
    std::optional<EchoReply> reply;
    int opened = 0;
    int echoes = 0;
    // Stays empty until open() is called, so comparing it with a family also proves that a socket
    // was asked for.
    std::optional<IpAddress::Family> family;
    IpAddress target;
    QByteArray data;
    std::chrono::milliseconds timeout{0};

    bool open(IpAddress::Family socketFamily, QString& reason) override {
        ++opened;
        family = socketFamily;
        if (openFailure)
            reason = *openFailure;
        return !openFailure;
    }
    std::optional<EchoReply> echo(const IpAddress& to, QByteArrayView bytes,
                                  std::chrono::milliseconds wait) override {
        ++echoes;
        target = to;
        // Copied because the view's bytes need not outlive the call, while the tests look at them
        // after pingHost has returned.
        data = bytes.toByteArray();
        timeout = wait;
        return reply;
    }
};

TEST(HostPing, LoopbackAnswersWithTheHostTextAsTyped) {
    const struct {
        QString host;
        QRegularExpression reply;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), loopbackReply(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("::1"), replyFrom(QStringLiteral("::1"), QStringLiteral("::1"))},
        {QStringLiteral("localhost"), anyLoopbackReply(QStringLiteral("localhost"))},
    };
    for (const auto& c : cases) {
        const std::optional<QString> line = pingHost(c.host);
        // A fatal check, as the next line dereferences the optional.
        ASSERT_TRUE(line.has_value());
        EXPECT_TRUE(c.reply.match(*line).hasMatch()) << line->toStdString();
    }
}

TEST(HostPing, RawSocketMatchesTheReplyOfEachRequest) {
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}) {
        SCOPED_TRACE(host.toStdString());
        // Made outside the inner loop, so both pings of a host go through the same transport
        // object.
        const std::unique_ptr<EchoTransport> raw = makeIcmpEchoTransport(IcmpSocketKind::Raw);
        // A second echo on the same socket matches its own sequence; on loopback the
        // socket sees each request too, which is no reply.
        for (int i = 0; i < 2; ++i) {
            const std::optional<QString> line = pingHost(host, *raw);
            ASSERT_TRUE(line.has_value());
            // A socket that cannot open also gives a line, with "ICMP socket: " where a failed
            // ping would name the host. That prefix tells missing rights, which skip the test,
            // from a missing reply, which fails it.
            if (line->startsWith(QStringLiteral("Error in call to ICMP socket: ")))
                GTEST_SKIP() << "no raw ICMP socket here: " << line->toStdString();
            EXPECT_TRUE(replyFrom(host, QRegularExpression::escape(host)).match(*line).hasMatch())
                << line->toStdString();
        }
    }
}

TEST(HostPing, EmptyHostSendsNothingAndGivesNoLine) {
    FakeTransport transport;
    EXPECT_EQ(pingHost(QString(), transport), std::nullopt);
    // Without a transport argument there is nothing to inspect, so here only the missing line is
    // checked.
    EXPECT_EQ(pingHost(QString()), std::nullopt);
    EXPECT_EQ(transport.opened, 0);
}

TEST(HostPing, SendsThirtyTwoZeroBytesToTheFirstAddressWithinFiveSeconds) {
    FakeTransport transport;
    transport.reply = EchoReply{IpAddress::fromIpv4(0xc0a80101), 3};
    EXPECT_EQ(pingHost(QStringLiteral("127.0.0.1"), transport),
              QStringLiteral("Reply from:  127.0.0.1  [192.168.1.1]  with  time = 3 ms"));
    EXPECT_EQ(transport.family, IpAddress::Family::V4);
    EXPECT_EQ(transport.target, Loopback);
    EXPECT_EQ(transport.data, QByteArray(32, '\0'));
    // No timeout was passed above, so this pins the default one.
    EXPECT_EQ(transport.timeout, 5000ms);
}

// An IPv6 address goes out through a socket of its own family, and shows as the system
// writes it.
TEST(HostPing, AnIpv6AddressIsPingedOverIpv6) {
    FakeTransport transport;
    // No reply is set yet, so this is the error line. It keeps the host as typed, 0:0::0:1, and
    // puts the shortened ::1 in the brackets.
    EXPECT_EQ(pingHost(QStringLiteral("0:0::0:1"), transport),
              QStringLiteral("Error in call to 0:0::0:1 [::1]"));
    EXPECT_EQ(transport.family, IpAddress::Family::V6);
    EXPECT_EQ(transport.target, ipv6Loopback());

    // Starts from the loopback address only for its family; the next line replaces all 16 bytes,
    // giving fd00::2.
    IpAddress source = ipv6Loopback();
    source.bytes = {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    transport.reply = EchoReply{source, 7};
    EXPECT_EQ(pingHost(QStringLiteral("::1"), transport),
              QStringLiteral("Reply from:  ::1  [fd00::2]  with  time = 7 ms"));
}

TEST(HostPing, NoReplyNamesTheOfficialNameAndAddress) {
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        FakeTransport transport;
        const std::optional<QString> line = pingHost(host, transport);
        // localhost may resolve to either family, so the expected line below is built from the
        // target that the transport recorded.
        EXPECT_TRUE(transport.target == Loopback || transport.target == ipv6Loopback());
        EXPECT_EQ(line,
                  QStringLiteral("Error in call to %1 [%2]").arg(host, transport.target.text()));
        // One unanswered echo ends the ping: there is no second try, nor a try of another address.
        EXPECT_EQ(transport.echoes, 1);
    }
}

TEST(HostPing, UnresolvableNameEndsWithTheReason) {
    // The .invalid domain is reserved and never resolves. The spellings check that case and a
    // trailing dot are kept in the line, and that a name which merely begins like an IPv4 address
    // is still treated as a name.
    for (const QString& host : {QStringLiteral("fw9.invalid"), QStringLiteral("FW9.Invalid."),
                                QStringLiteral("127.0.0.1.invalid")}) {
        FakeTransport transport;
        const std::optional<QString> line = pingHost(host, transport);
        ASSERT_TRUE(line.has_value());
        const QString prefix = QStringLiteral("Error in call to %1: ").arg(host);
        EXPECT_TRUE(line->startsWith(prefix)) << line->toStdString();
        // The wording of the reason is left open; it only has to be there.
        EXPECT_GT(line->size(), prefix.size()) << "the reason is missing";
        EXPECT_EQ(transport.echoes, 0);
    }
}

TEST(HostPing, SocketThatCannotOpenEndsTheLineWithTheReason) {
    FakeTransport transport;
    // The expected line is "Error in call to " followed by this text alone, so the host does not
    // appear in it.
    transport.openFailure = QStringLiteral("ICMP socket: Operation not permitted");
    EXPECT_EQ(pingHost(QStringLiteral("127.0.0.1"), transport),
              QStringLiteral("Error in call to ICMP socket: Operation not permitted"));
    EXPECT_EQ(transport.echoes, 0);
}

// Runs `body` in a child process inside a network namespace of its own (loopback up,
// `setup` applied to it) and returns the line the body gave; nothing when this machine
// does not let the test make one. The machine's own network settings stay untouched.
std::optional<QString> inPrivateNetwork(const std::function<void()>& setup,
                                        const std::function<QString()>& body) {
    int channel[2];
    // The child writes its line into this pipe and the parent reads it; memory is not shared after
    // the fork.
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    // The child leaves through _exit on every path here. Returning would let a second copy of the
    // test program carry on with the remaining tests, and a plain exit would run the parent's exit
    // handlers twice.
    if (child == 0) {
        ::close(channel[0]);
        // Needs privileges that an ordinary user often lacks. Exit code 77 stands for "cannot be
        // set up here" throughout and becomes an empty result in the parent.
        if (::unshare(CLONE_NEWNET) != 0)
            ::_exit(77);
        // Serves only as a handle for the interface ioctls; nothing is sent through it.
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq loopback{};
        std::strcpy(loopback.ifr_name, "lo");
        if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &loopback) != 0)
            ::_exit(77);
        // A new namespace starts with its loopback down. The flags were read first so that the
        // others keep their values.
        loopback.ifr_flags |= IFF_UP;
        if (::ioctl(s, SIOCSIFFLAGS, &loopback) != 0)
            ::_exit(77);
        ::close(s);
        // Runs before the body, so the body opens its sockets under the changed settings, and
        // after the steps above, which still need the rights that a setup may give up.
        setup();
        const QByteArray line = body().toUtf8();
        const bool written =
            ::write(channel[1], line.constData(), size_t(line.size())) == ssize_t(line.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray line;
    char buffer[512];
    // Reads until 0, which comes once every write end is closed; that is why the parent closed its
    // own first. Draining the pipe before waitpid also means the child cannot block on a full one.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        line.append(buffer, n);
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 77)
        return std::nullopt;
    // Exit code 1 means that the line was not written whole.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return QString::fromUtf8(line);
}

// Writes a network setting of the current (private) namespace, or gives up the child.
void setNetworkValue(const char* path, const char* value) {
    // Only for use in the child: a failure here ends the whole process with the skip code. The
    // write is checked as well as the open, since the kernel can refuse a value at that point.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::write(fd, value, std::strlen(value)) < 0)
        ::_exit(77);
    ::close(fd);
}

// An absent line becomes an empty one, because the pipe carries only text.
QString pingLoopback(IcmpSocketKind kind, std::chrono::milliseconds timeout = PingTimeout,
                     const QString& host = QStringLiteral("127.0.0.1")) {
    const std::unique_ptr<EchoTransport> transport = makeIcmpEchoTransport(kind);
    return pingHost(host, *transport, timeout).value_or(QString());
}

// The group range of IPv4 opens ICMPv6 datagram sockets too.
TEST(HostPing, DatagramSocketWhereTheGroupMayPing) {
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}) {
        SCOPED_TRACE(host.toStdString());
        const std::optional<QString> line = inPrivateNetwork(
            [] {
                // The setting takes a lowest and a highest group, so group 1000 gives "1000 1000",
                // which admits just the group the test runs as.
                const QByteArray range =
                    QByteArray::number(::getgid()) + ' ' + QByteArray::number(::getgid());
                setNetworkValue("/proc/sys/net/ipv4/ping_group_range", range.constData());
            },
            [&] { return pingLoopback(IcmpSocketKind::Datagram, PingTimeout, host); });
        if (!line)
            GTEST_SKIP() << "no private network namespace here";
        EXPECT_TRUE(replyFrom(host, QRegularExpression::escape(host)).match(*line).hasMatch())
            << line->toStdString();
    }
}

// Loopback that answers no echo: the raw socket sees only its own request, which is no reply.
TEST(HostPing, RawSocketWithoutReplyGivesTheErrorLine) {
    // The 200 ms keep the test short, as it has to wait out the whole timeout.
    const std::optional<QString> line =
        inPrivateNetwork([] { setNetworkValue("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"); },
                         [] { return pingLoopback(IcmpSocketKind::Raw, 200ms); });
    if (!line)
        GTEST_SKIP() << "no private network namespace here";
    // Names the host and address, so the socket did open; a refused one would give the "ICMP
    // socket: " line instead.
    EXPECT_EQ(*line, QStringLiteral("Error in call to 127.0.0.1 [127.0.0.1]"));
}

TEST(HostPing, NeitherSocketOpensForAnUnprivilegedUserOutsideThePingGroups) {
    const std::optional<QString> line = inPrivateNetwork(
        [] { // a new namespace lets no group use datagram ICMP; nobody may not open raw
            const gid_t nobody = 65534;
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(77);
        },
        [] { return pingLoopback(IcmpSocketKind::Automatic); });
    if (!line)
        GTEST_SKIP() << "cannot drop to an unprivileged user in a private network namespace";
    EXPECT_TRUE(line->startsWith(QStringLiteral("Error in call to ICMP socket: ")))
        << line->toStdString();
    // Something must follow the prefix, namely the system's reason.
    EXPECT_GT(line->size(), QStringLiteral("Error in call to ICMP socket: ").size());
}

} // namespace
} // namespace cfgvault

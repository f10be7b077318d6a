/*
 * Forwards HTTP requests and tunnels to servers on 127.0.0.1. The listener hands each client
 * socket to handle(), which reads the request head, records it, connects to the target and then
 * leaves the bytes to relay(). The waits in both also watch a stop descriptor, so an idle
 * connection does not hold up shutdown. The recorded requests are shared with the test's thread
 * under m_mutex.
 */
#include "support/device/TestProxy.h"

#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace cfgvault::test {

namespace {

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return; without it SIGPIPE could end the test process. Empty input succeeds without
// sending.
bool sendAll(int socket, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// A connection to 127.0.0.1:port; -1 when refused.
int connectToLoopback(quint16 port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (socket >= 0 &&
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return socket;
    if (socket >= 0)
        ::close(socket);
    return -1;
}

// The port of "127.0.0.1:port" or of a URL on 127.0.0.1; 0 for any other host.
quint16 loopbackPort(const QByteArray& method, const QByteArray& target) {
    const QUrl url(method == "CONNECT" ? "tunnel://" + target : target);
    if (url.host() != QLatin1String("127.0.0.1") || url.port() <= 0)
        return 0;
    return quint16(url.port());
}

// "POST http://127.0.0.1:8080/reboot.php HTTP/1.0" as its server takes it:
// "POST /reboot.php HTTP/1.0".
QByteArray originForm(const QByteArray& requestLine) {
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3)
        return requestLine;
    const QUrl url(QString::fromLatin1(parts[1]));
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray query = url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toLatin1() : "";
    return parts[0] + ' ' + (path.isEmpty() ? QByteArray("/") : path) + query + ' ' + parts[2];
}

// Bytes both ways until either side closes, or the proxy stops.
void relay(int a, int b, int wake) {
    char buffer[16384];
    for (;;) {
        pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop descriptor is checked first, so a stop wins over data still waiting.
        if (fds[2].revents & POLLIN)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // A hang-up or error also leads here, where recv returns zero or less once no data is
            // left, and that ends the relay. `1 - i` picks the opposite socket.
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(fds[1 - i].fd, QByteArray(buffer, n)))
                return;
        }
    }
}

} // namespace

TestProxy::TestProxy()
    : m_listener("127.0.0.1", [this](int client, int stopped) {
          handle(client, stopped);
          ::close(client);
      }) {}

TestProxy::~TestProxy() {
    // Running handlers use m_mutex and m_requests, so the listener stops while both still exist.
    m_listener.stop();
}

QString TestProxy::url(const QString& userInfo) const {
    return QStringLiteral("http://") + (userInfo.isEmpty() ? QString() : userInfo + '@') +
           QStringLiteral("127.0.0.1:") + QString::number(m_listener.port());
}

QList<TestProxy::Request> TestProxy::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TestProxy::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void TestProxy::handle(int client, int stopped) {
    QByteArray received;
    qsizetype headEnd = -1;
    char buffer[16384];
    // One read may bring part of the head, or the head and bytes beyond it, so the search runs
    // again over all that has arrived.
    while ((headEnd = received.indexOf("\r\n\r\n")) < 0) {
        pollfd fds[2] = {{client, POLLIN, 0}, {stopped, POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
            return;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        received.append(buffer, n);
    }
    // Splitting at LF leaves a CR on each line, which trimmed() removes.
    const QList<QByteArray> lines = received.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        return;
    Request request{requestLine[0], requestLine[1], {}};
    // Built for a CONNECT too, but sent only for other methods.
    QByteArray forwardedHead = originForm(lines.first().trimmed()) + "\r\n";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        // Both proxy headers concern this hop alone and are not forwarded; the credentials are
        // kept for the record.
        if (name == "proxy-authorization")
            request.proxyAuthorization = line.mid(colon + 1).trimmed();
        else if (name != "proxy-connection" && !line.isEmpty())
            forwardedHead += line + "\r\n";
    }
    {
        // Recording comes before the destination check, so a test also sees requests that are
        // answered with 502.
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }
    const quint16 port = loopbackPort(request.method, request.target);
    const int server = port ? connectToLoopback(port) : -1;
    if (server < 0) {
        sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    // Bytes read past the blank line, such as the start of a body, must be passed on here, because
    // relay() sees only what arrives later.
    const QByteArray rest = received.mid(headEnd + 4);
    const bool opened = request.method == "CONNECT"
                            ? sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
                                  sendAll(server, rest)
                            : sendAll(server, forwardedHead + "\r\n" + rest);
    if (opened)
        relay(client, server, stopped);
    ::close(server);
}

} // namespace cfgvault::test

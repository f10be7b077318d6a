/*
 * Runs a scripted HTTP or TLS server for tests. The listener calls handle on a separate thread for
 * each connection; it does the handshake, reads one whole request, records it, picks a reply and
 * sends that, and the socket closes when the Connection goes out of scope. No connection is reused
 * for a second request. The TLS context, reply script and request log are shared between those
 * threads and the test's own, so access to them while serving goes through m_mutex, which is never
 * held during network I/O.
 */
#include "support/device/DeviceServer.h"

#include "support/device/SelfSignedCertificate.h"
#include "support/device/TestCertificate.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace cfgvault::test {

namespace {

using Clock = std::chrono::steady_clock;

// A client that connects and then says nothing is given up after this long.
constexpr std::chrono::seconds RequestDeadline{15};

// Codes without an entry get the filler "Status", so a scripted 418 goes out as "HTTP/1.0 418
// Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Returns null for plain HTTP, which the callers take to mean no TLS. Otherwise the caller owns
// the context; OpenSSL takes its own references to the key and certificate, so the caller's stay
// its own to release.
SSL_CTX* makeTlsContext(DeviceServer::Transport transport, EVP_PKEY* key, X509* certificate) {
    if (transport == DeviceServer::Transport::Http)
        return nullptr;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // An appliance may carry a certificate as weak as it likes (a SHA-1
    // signature, say): the server takes any, the client decides.
    if (ctx)
        SSL_CTX_set_security_level(ctx, 0);
    // The security level has to be 0 before this point, because OpenSSL checks a certificate
    // against the level when it is installed.
    if (!ctx || SSL_CTX_use_certificate(ctx, certificate) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, key) != 1)
        throw std::runtime_error("cannot set up the test TLS server");
    // Equal minimum and maximum versions leave TLS 1.0 as the only choice, so a client that
    // insists on anything newer fails in the handshake.
    if (transport == DeviceServer::Transport::LegacyTls10) {
        SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION);
        SSL_CTX_set_cipher_list(ctx, "AES256-SHA:AES128-SHA:DES-CBC3-SHA:@SECLEVEL=0");
    }
    return ctx;
}

// Splitting at '\n' and trimming also removes the '\r' of each line. QList::value gives an empty
// array for a missing field, so a malformed request line leaves fields empty instead of reading
// out of range.
void parseHead(RecordedRequest& request, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.version = requestLine.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // The first colon separates name and value, so "Host: device:80" becomes "Host" and
        // "device:80". Lines without a colon, or with nothing before it, are left out, as is the
        // blank line that ends the head.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
}

} // namespace

// One accepted connection, plain or TLS, on a non-blocking socket. Every wait
// also watches the server's wake pipe, so stopping the server ends it at once.
class DeviceServer::Connection {
public:
    // Takes over the socket and closes it in the destructor; the wake descriptor stays the
    // listener's. With a null `tls` every operation uses the bare socket.
    Connection(int socket, int wake, SSL_CTX* tls) : m_socket(socket), m_wake(wake) {
        ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
        if (tls) {
            m_ssl = SSL_new(tls);
            SSL_set_fd(m_ssl, m_socket);
        }
    }
    ~Connection() {
        if (m_ssl)
            SSL_free(m_ssl);
        ::close(m_socket);
    }

    SSL* ssl() const { return m_ssl; }

    bool handshake() {
        return !m_ssl || retry([this] { return SSL_accept(m_ssl); });
    }

    // Up to `size` bytes: > 0 read, 0 the peer closed, < 0 failed or stopped.
    int read(char* data, int size, bool withDeadline = true) {
        for (;;) {
            // The call is tried first and waits only when it would block. This matters for TLS,
            // where decrypted bytes may already sit inside OpenSSL while poll sees nothing on the
            // socket.
            int n =
                m_ssl ? SSL_read(m_ssl, data, size) : int(::recv(m_socket, data, size_t(size), 0));
            if (n > 0)
                return n;
            short events = POLLIN;
            if (m_ssl) {
                const int error = SSL_get_error(m_ssl, n);
                if (error == SSL_ERROR_ZERO_RETURN)
                    return 0;
                // TLS may need to send before it can go on reading, so the direction to wait for
                // comes from OpenSSL and not from the call being made.
                if (error == SSL_ERROR_WANT_WRITE)
                    events = POLLOUT;
                else if (error != SSL_ERROR_WANT_READ)
                    return n == 0 && error == SSL_ERROR_SYSCALL ? 0 : -1;
            } else if (n == 0) {
                return 0;
            } else if (errno != EAGAIN && errno != EINTR) {
                return -1;
            }
            if (!wait(events, withDeadline))
                return -1;
        }
    }

    // Returns true only once all bytes are handed to the socket; on false part of them may have
    // gone out already.
    bool write(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // Pointer and size depend on `sent` alone, so a retry after a wait repeats the same
            // arguments, which OpenSSL requires of an SSL_write that could not finish.
            const int size = int(bytes.size() - sent);
            int n =
                m_ssl ? SSL_write(m_ssl, bytes.constData() + sent, size)
                      : int(::send(m_socket, bytes.constData() + sent, size_t(size), MSG_NOSIGNAL));
            if (n > 0) {
                sent += n;
                continue;
            }
            short events = POLLOUT;
            if (m_ssl) {
                const int error = SSL_get_error(m_ssl, n);
                if (error == SSL_ERROR_WANT_READ)
                    events = POLLIN;
                else if (error != SSL_ERROR_WANT_WRITE)
                    return false;
            } else if (errno != EAGAIN && errno != EINTR) {
                return false;
            }
            if (!wait(events, true))
                return false;
        }
        return true;
    }

    // Sends TLS close_notify; a plain connection needs nothing before close.
    void finish() {
        // One call sends our close_notify; the client's own is not waited for.
        if (m_ssl)
            SSL_shutdown(m_ssl);
    }

    // Waits until the client closes (or the server stops), ignoring what it sends.
    void waitForClientToLeave() {
        char scratch[512];
        // Without a deadline this lasts as long as the client does, so a stalled reply tests the
        // client's timeout and not the server's.
        while (read(scratch, sizeof scratch, false) > 0) {
        }
    }

    // Waits `delay`, ending early only when the server stops.
    void pause(std::chrono::milliseconds delay) {
        // Only the wake pipe is polled, so a client that leaves goes unnoticed until the next
        // write. The caller isn't told whether the time ran out or the server stopped.
        pollfd wake{m_wake, POLLIN, 0};
        ::poll(&wake, 1, int(delay.count()));
    }

private:
    // Repeats a handshake step until it returns 1, waiting in between for whichever direction
    // OpenSSL asks for.
    template <typename Step> bool retry(Step step) {
        for (;;) {
            const int result = step();
            if (result == 1)
                return true;
            const int error = SSL_get_error(m_ssl, result);
            if (error == SSL_ERROR_WANT_READ) {
                if (!wait(POLLIN, true))
                    return false;
            } else if (error == SSL_ERROR_WANT_WRITE) {
                if (!wait(POLLOUT, true))
                    return false;
            } else {
                // OpenSSL keeps errors in a queue for each thread, and SSL_get_error looks at it,
                // so the failed handshake's entries are removed here.
                ERR_clear_error();
                return false;
            }
        }
    }

    // True means the socket is worth another try, which includes a hang-up or error that the next
    // call then reports. False means the deadline passed, poll failed or the server is stopping;
    // the stop wins even when the socket is ready too.
    bool wait(short events, bool withDeadline) {
        pollfd fds[2] = {{m_socket, events, 0}, {m_wake, POLLIN, 0}};
        int timeout = -1;
        if (withDeadline) {
            // The cast drops fractions, so less than one millisecond left counts as 0 and ends the
            // wait instead of polling with a zero timeout.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            timeout = int(left.count());
        }
        const int n = ::poll(fds, 2, timeout);
        return n > 0 && !(fds[1].revents & POLLIN);
    }

    int m_socket;
    int m_wake;
    SSL* m_ssl = nullptr;
    // Fixed when the connection is made and shared by handshake, reads and writes: a handshake
    // that takes 5 s leaves 10 s for the rest. Pauses use up the time too, but only a wait checks
    // it, so a slow body can run longer while its writes go through at once.
    Clock::time_point m_deadline = Clock::now() + RequestDeadline;
};

DeviceServer::DeviceServer(Transport transport, const QByteArray& address)
    : m_transport(transport), m_address(address),
      m_tls(makeTlsContext(transport, SelfSignedCertificate::instance().key(),
                           SelfSignedCertificate::instance().certificate())) {
    // The setting holds for the whole process. Plain sends already pass MSG_NOSIGNAL, but
    // OpenSSL's own socket writes do not.
    std::signal(SIGPIPE, SIG_IGN); // a client that leaves early must not end the test
    // Serving starts inside this call, so a connection may reach handle before the constructor
    // returns.
    m_listener.emplace(address, [this](int socket, int stopped) { handle(socket, stopped); });
}

DeviceServer::~DeviceServer() {
    // Connections read m_tls: they end before it goes.
    m_listener->stop();
    if (m_tls)
        SSL_CTX_free(m_tls);
}

QString DeviceServer::hostPort() const {
    const QString address = QString::fromLatin1(m_address);
    return (m_address.contains(':') ? QLatin1Char('[') + address + QLatin1Char(']') : address) +
           QLatin1Char(':') + QString::number(port());
}

void DeviceServer::enqueue(const DeviceReply& reply) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(reply);
}

void DeviceServer::setDefaultReply(const DeviceReply& reply) {
    std::lock_guard lock(m_mutex);
    m_default = reply;
}

// An empty handler brings back the queue and the default reply.
void DeviceServer::setHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

// Returns a copy, so the caller can go through it while connections keep adding requests.
QList<RecordedRequest> DeviceServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int DeviceServer::requestCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

void DeviceServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool DeviceServer::sawAuthorization() const {
    std::lock_guard lock(m_mutex);
    for (const RecordedRequest& request : m_requests) {
        if (request.hasHeader("Authorization"))
            return true;
    }
    return false;
}

// The new context is built before the lock is taken, so if that throws the old certificate stays
// in service. The transport is kept, so a TLS 1.0 server remains one. On a plain HTTP server both
// contexts are null and nothing changes.
void DeviceServer::useCertificate(EVP_PKEY* key, X509* certificate) {
    SSL_CTX* replacement = makeTlsContext(m_transport, key, certificate);
    std::lock_guard lock(m_mutex);
    // Connections under way hold their own reference to the old context.
    if (m_tls)
        SSL_CTX_free(m_tls);
    m_tls = replacement;
}

// The certificate pointer is borrowed from the context, so the lock is held until the pin is
// computed, lest useCertificate free it meanwhile. Plain HTTP gives an empty string.
QString DeviceServer::pin() const {
    std::lock_guard lock(m_mutex);
    return m_tls ? TestCertificate::pinOf(SSL_CTX_get0_certificate(m_tls)) : QString();
}

void DeviceServer::handle(int socket, int stopped) {
    SSL_CTX* tls = nullptr;
    {
        std::lock_guard lock(m_mutex);
        tls = m_tls;
        if (tls)
            SSL_CTX_up_ref(tls); // kept while the connection lasts, whatever replaces it
    }
    Connection connection(socket, stopped, tls);
    if (tls)
        SSL_CTX_free(tls); // the connection's SSL holds its own reference now
    if (!connection.handshake())
        return;
    RecordedRequest request;
    qsizetype headEnd = -1;
    qint64 bodyLength = 0;
    char buffer[16384];
    // Reads until the head is complete and then until Content-Length bytes follow it. With the
    // blank line's "\r\n\r\n" found at 34, headEnd becomes 38, and a Content-Length of 5 keeps the
    // loop going until 43 bytes are in.
    while (headEnd < 0 || request.raw.size() < headEnd + bodyLength) {
        const int n = connection.read(buffer, sizeof buffer);
        if (n <= 0)
            return; // nothing complete to record
        request.raw.append(buffer, n);
        if (headEnd < 0 && (headEnd = request.raw.indexOf("\r\n\r\n")) >= 0) {
            headEnd += 4;
            parseHead(request, request.raw.left(headEnd));
            // An empty or unreadable number converts to 0, so the request then counts as complete
            // at the end of its head.
            bodyLength = request.header("Content-Length").toLongLong();
        }
    }
    request.body = request.raw.mid(headEnd);
    if (SSL* ssl = connection.ssl()) {
        request.tlsVersion = SSL_get_version(ssl);
        request.tlsCipher = SSL_get_cipher_name(ssl);
    }
    answer(connection, replyTo(request));
}

DeviceReply DeviceServer::replyTo(const RecordedRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before any reply is chosen or sent, so a client that has its answer can rely on
        // the request being in the log.
        m_requests.append(request);
        handler = m_handler;
        if (!handler) {
            // The queue is left untouched while a handler is set. Each scripted reply serves one
            // request, in the order requests complete, which for parallel clients need not be the
            // order they connected.
            if (m_queue.empty())
                return m_default;
            DeviceReply next = m_queue.front();
            m_queue.pop_front();
            return next;
        }
    }
    return handler(request); // outside the lock: a handler may read the recorded requests
}

void DeviceServer::answer(Connection& connection, const DeviceReply& reply) {
    // The delay comes before the action is looked at, so it also postpones a drop or the start of
    // a stall.
    if (reply.delay.count() > 0)
        connection.pause(reply.delay);
    switch (reply.action) {
    case DeviceReply::Action::Stall:
        connection.waitForClientToLeave();
        return;
    case DeviceReply::Action::Drop:
        return; // closed without a word, and without TLS close_notify
    case DeviceReply::Action::Answer:
        break;
    }
    QByteArray head =
        "HTTP/1.0 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Server: cfgvault-test-device\r\n";
    for (const QByteArray& line : reply.headers)
        head += line + "\r\n";
    // Gives the size of the whole body even when it is dribbled, so the client knows how much is
    // still to come.
    if (reply.contentLength)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "\r\n";
    if (reply.dribble.count() > 0) {
        // Until the whole body is out or the client gives up on it.
        if (!connection.write(head))
            return;
        for (qsizetype i = 0; i < reply.body.size(); ++i) {
            // A pause precedes each byte, the first included: 10 bytes at 100 ms take about one
            // second after the head.
            connection.pause(reply.dribble);
            if (!connection.write(reply.body.mid(i, 1)))
                return;
        }
        if (reply.closeNotify)
            connection.finish();
        return;
    }
    // A failed write skips close_notify, since the connection is no longer usable.
    if (connection.write(head + reply.body) && reply.closeNotify)
        connection.finish();
}

} // namespace cfgvault::test

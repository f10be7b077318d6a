#include "device/DeviceRequest.h"

#include "device/DeviceCookies.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <chrono>
#include <stdexcept>

namespace cfgvault {

namespace {

const char* const UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
const char* const AcceptHeader = "Accept: text/html, */*";
// OpenSSL 3 refuses TLS 1.0 and the old ciphers below security level 1;
// appliances of the field speak nothing newer.
const char* const CipherList = "DEFAULT:@SECLEVEL=0";

size_t collectBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<QByteArray*>(target);
    const qint64 n = qint64(size * count);
    if (body->size() + n > DeviceRequest::MaxBodyBytes)
        return 0; // libcurl ends the transfer with a write error
    body->append(data, qsizetype(n));
    return size_t(n);
}

// The last word on the TLS context: security level 0 as the cipher list asks,
// and old servers that predate secure renegotiation (RFC 5746) are still
// allowed, which OpenSSL 3 no longer does by default.
CURLcode adjustTlsContext(CURL*, void* context, void*) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_options(ctx, SSL_OP_LEGACY_SERVER_CONNECT);
    return CURLE_OK;
}

// The host part of a URL as libcurl reads it, IPv6 brackets removed; empty when
// the URL cannot be read.
QString hostOfUrl(const QString& url) {
    QString host;
    CURLU* parsed = curl_url();
    if (!parsed)
        return host;
    char* part = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.toUtf8().constData(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = QString::fromUtf8(part);
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    return host;
}

} // namespace

// The libcurl handle of one prepared request and what it points at.
struct DeviceRequest::Client {
    using Clock = std::chrono::steady_clock;

    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    QByteArray received;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The stall watch: the time of the last byte that went either way.
    std::chrono::milliseconds stallLimit{0};
    Clock::time_point lastActivity;
    curl_off_t seenDown = -1;
    curl_off_t seenUp = -1;
    bool stalled = false;

    void startWatch() {
        lastActivity = Clock::now();
        seenDown = seenUp = -1;
        stalled = false;
    }

    // libcurl's progress callback, called at least about once a second: ends
    // the transfer once nothing has moved for the stall limit. (libcurl's own
    // low-speed limit averages over several seconds and so overshoots.)
    static int watchStall(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* client = static_cast<Client*>(self);
        const Clock::time_point now = Clock::now();
        if (down != client->seenDown || up != client->seenUp) {
            client->seenDown = down;
            client->seenUp = up;
            client->lastActivity = now;
            return 0;
        }
        client->stalled = now - client->lastActivity >= client->stallLimit;
        return client->stalled ? 1 : 0;
    }

    ~Client() {
        if (handle)
            curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
    }

    void addHeader(const QByteArray& line) {
        curl_slist* grown = curl_slist_append(headers, line.constData());
        if (!grown)
            throw std::bad_alloc();
        headers = grown;
    }
};

QByteArray DeviceRequest::boundaryAt(const QDateTime& moment) {
    return "--------" + moment.toString(QStringLiteral("MMddyyHHmmsszzz")).toLatin1();
}

QByteArray DeviceRequest::formBody(const DeviceForm& form, const QByteArray& boundary) {
    QByteArray body;
    for (const auto& [name, value] : form.fields) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n";
        body += "\r\n";
        body += value + "\r\n";
    }
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

DeviceRequest::DeviceRequest(const DeviceForm& form, const QString& host, const QString& user,
                             const QString& pass, const QString& https, Timeouts timeouts)
    : m_hostCell(host), m_user(user), m_pass(pass), m_client(std::make_unique<Client>()) {
    CURLSH* cookies = DeviceCookies::share(); // also sets libcurl up, before any other call
    const bool secure = https == QLatin1String("1");
    m_url = (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
            QString::fromLatin1(form.page);
    m_urlHost = hostOfUrl(m_url);
    m_boundary = boundaryAt(QDateTime::currentDateTime());
    m_body = formBody(form, m_boundary);

    CURL* h = m_client->handle = curl_easy_init();
    if (!h)
        throw std::runtime_error("The HTTP client cannot be initialised.");

    m_client->addHeader("Content-Type: multipart/form-data; boundary=" + m_boundary);
    m_client->addHeader(AcceptHeader);
    // Built here rather than by libcurl, which leaves the header out for an
    // empty user name; the device always gets one.
    m_client->addHeader("Authorization: Basic " +
                        (user + QLatin1Char(':') + pass).toUtf8().toBase64());
    // A new connection per attempt, and said so; no "Expect: 100-continue".
    m_client->addHeader("Connection: close");
    m_client->addHeader("Expect:");

    curl_easy_setopt(h, CURLOPT_URL, m_url.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_body.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_client->headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, ""); // direct, whatever the environment says
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_SHARE, cookies);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // switches the cookie engine on, no file
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connect.count()));
    m_client->stallLimit = timeouts.stall;
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Client::watchStall);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, m_client.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_client->received);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_client->errorBuffer);

    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_0));
    curl_easy_setopt(h, CURLOPT_SSL_CIPHER_LIST, CipherList);
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L); // every attempt a full handshake
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, adjustTlsContext);
}

DeviceRequest::~DeviceRequest() = default;

DeviceRequest::Answer DeviceRequest::send() {
    Answer answer;
    if (m_hostCell.isEmpty() || m_hostCell.startsWith(QLatin1Char('/'))) {
        // libcurl would read the page path as the host name and go looking for it.
        answer.failure = QStringLiteral("No host name or address is given.");
        return answer;
    }
    m_client->received.clear();
    m_client->errorBuffer[0] = '\0';
    m_client->startWatch();
    const CURLcode code = curl_easy_perform(m_client->handle);
    curl_easy_getinfo(m_client->handle, CURLINFO_RESPONSE_CODE, &answer.status);
    if (code == CURLE_ABORTED_BY_CALLBACK && m_client->stalled) {
        answer.failure =
            QStringLiteral("The device sent nothing for %1 ms.").arg(m_client->stallLimit.count());
        return answer;
    }
    if (code != CURLE_OK) {
        answer.failure = failureText(code, m_client->errorBuffer);
        return answer;
    }
    if (answer.status < 200 || answer.status > 299) {
        answer.failure =
            QStringLiteral("The device answered with HTTP status %1.").arg(answer.status);
        return answer;
    }
    answer.ok = true;
    answer.body = std::exchange(m_client->received, QByteArray());
    m_hostAfterSend = m_urlHost;
    return answer;
}

QString DeviceRequest::failureText(int code, const char* detail) const {
    if (code == CURLE_WRITE_ERROR)
        return QStringLiteral("The answer is larger than %1 bytes.").arg(MaxBodyBytes);
    const QString generic = QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    const QString detailed = QString::fromUtf8(detail);
    // libcurl's details name hosts and reasons; should one ever echo a
    // credential, the generic text stands in for it.
    const bool revealing = (!m_user.isEmpty() && detailed.contains(m_user)) ||
                           (!m_pass.isEmpty() && detailed.contains(m_pass));
    if (detailed.isEmpty() || revealing)
        return generic + QLatin1Char('.');
    return generic + QStringLiteral(": ") + detailed;
}

} // namespace cfgvault

#include "device/DeviceRequest.h"

#include "device/DeviceCookies.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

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
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    QByteArray received;
    char errorBuffer[CURL_ERROR_SIZE] = {};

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
    : m_user(user), m_pass(pass), m_client(std::make_unique<Client>()) {
    const bool secure = https == QLatin1String("1");
    m_url = (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
            QString::fromLatin1(form.page);
    m_urlHost = hostOfUrl(m_url);
    m_boundary = boundaryAt(QDateTime::currentDateTime());
    m_body = formBody(form, m_boundary);

    CURLSH* cookies = DeviceCookies::share(); // also sets libcurl up before the first handle
    CURL* h = m_client->handle = curl_easy_init();
    if (!h)
        throw std::runtime_error("The HTTP client cannot be initialised.");

    m_client->addHeader("Content-Type: multipart/form-data; boundary=" + m_boundary);
    m_client->addHeader(AcceptHeader);
    // Built here rather than by libcurl, which leaves the header out for an
    // empty user name; the device always gets one.
    m_client->addHeader("Authorization: Basic " +
                        (user + QLatin1Char(':') + pass).toUtf8().toBase64());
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
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_SHARE, cookies);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // switches the cookie engine on, no file
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connect.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(timeouts.stall.count()));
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
    m_client->received.clear();
    m_client->errorBuffer[0] = '\0';
    const CURLcode code = curl_easy_perform(m_client->handle);
    curl_easy_getinfo(m_client->handle, CURLINFO_RESPONSE_CODE, &answer.status);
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
    const QString specific = QString::fromUtf8(detail);
    // libcurl's details name hosts and reasons; should one ever echo a
    // credential, the generic text stands in for it.
    const bool revealing = (!m_user.isEmpty() && specific.contains(m_user)) ||
                           (!m_pass.isEmpty() && specific.contains(m_pass));
    if (specific.isEmpty() || revealing)
        return generic + QLatin1Char('.');
    return generic + QStringLiteral(": ") + specific;
}

} // namespace cfgvault

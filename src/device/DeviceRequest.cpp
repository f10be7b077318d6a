#include "device/DeviceRequest.h"

#include "device/CertificateProbe.h"
#include "device/CookieValues.h"
#include "device/DeviceCookies.h"
#include "device/LegacyTls.h"
#include "device/RequestToken.h"
#include "device/RequestTokenHosts.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace cfgvault {

namespace {

const char* const UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
const char* const AcceptHeader = "Accept: text/html, */*";

size_t collectBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<QByteArray*>(target);
    const qint64 n = qint64(size * count);
    if (body->size() + n > DeviceRequest::MaxBodyBytes)
        return 0; // libcurl ends the transfer with a write error
    body->append(data, qsizetype(n));
    return size_t(n);
}

QByteArray authorizationHeader(const QString& user, const QString& pass) {
    // Built here rather than by libcurl, which leaves the header out for an
    // empty user name; the device always gets one.
    return "Authorization: Basic " + (user + QLatin1Char(':') + pass).toUtf8().toBase64();
}

} // namespace

// The libcurl handles of one prepared request and what they point at: the
// POST of the form, and the GET of its page for devices that want a request
// token, made on first need. Both share the cookie jar, the stall watch and the
// buffer that collects the answer; only one runs at a time.
struct DeviceRequest::Client {
    using Clock = std::chrono::steady_clock;

    CURL* post = nullptr;
    CURL* page = nullptr;
    CURLM* multi = nullptr; // drives one transfer at a time, so a cancel is seen at once
    curl_slist* postHeaders = nullptr;
    curl_slist* pageHeaders = nullptr;
    QByteArray received;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::chrono::milliseconds connectLimit{0};
    QString presentedPin; // the key of the last handshake, written by LegacyTls

    // Set from another thread to break the attempt off.
    const std::atomic<bool>* cancelled = nullptr;
    bool isCancelled() const { return cancelled && cancelled->load(); }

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
        if (client->isCancelled())
            return 1;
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

    // One transfer to its end: libcurl's multi interface, waking at least every
    // `CancelCheck` to see whether the run was cancelled (the transfer's own
    // callback runs only about once a second while nothing moves).
    CURLcode transfer(CURL* handle) {
        static constexpr int CancelCheckMs = 50;
        if (!multi && !(multi = curl_multi_init()))
            return CURLE_OUT_OF_MEMORY;
        if (curl_multi_add_handle(multi, handle) != CURLM_OK)
            return CURLE_FAILED_INIT;
        CURLcode result = CURLE_OK;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                    if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
                        result = message->data.result;
                }
                break;
            }
            if (isCancelled()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, CancelCheckMs, nullptr);
        }
        curl_multi_remove_handle(multi, handle);
        return result;
    }

    ~Client() {
        if (post)
            curl_easy_cleanup(post);
        if (page)
            curl_easy_cleanup(page);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(postHeaders);
        curl_slist_free_all(pageHeaders);
    }

    static void addHeader(curl_slist*& headers, const QByteArray& line) {
        curl_slist* grown = curl_slist_append(headers, line.constData());
        if (!grown)
            throw std::bad_alloc();
        headers = grown;
    }

    // A handle for `url` with everything but the method: HTTP/1.0, the headers,
    // the cookie jar, a new connection, no redirects, the time-outs and TLS.
    CURL* makeHandle(const QString& url, curl_slist* headers) {
        CURL* h = curl_easy_init();
        if (!h)
            throw std::runtime_error("The HTTP client cannot be initialised.");
        curl_easy_setopt(h, CURLOPT_URL, url.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // direct, whatever the environment says
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_SHARE, DeviceCookies::share());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // switches the cookie engine on, no file
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectLimit.count()));
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Client::watchStall);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

        LegacyTls::apply(h, &presentedPin);
        return h;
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
    : m_form(form), m_hostCell(host), m_user(user), m_pass(pass),
      m_secure(https == QLatin1String("1")), m_timeouts(timeouts),
      m_client(std::make_unique<Client>()) {
    DeviceCookies::share(); // also sets libcurl up, before any other call
    m_url = (m_secure ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
            QString::fromLatin1(form.page);
    m_boundary = boundaryAt(QDateTime::currentDateTime());
    m_body = formBody(form, m_boundary);
    m_client->connectLimit = timeouts.connect;
    m_client->stallLimit = timeouts.stall;

    curl_slist*& headers = m_client->postHeaders;
    Client::addHeader(headers, "Content-Type: multipart/form-data; boundary=" + m_boundary);
    Client::addHeader(headers, AcceptHeader);
    Client::addHeader(headers, authorizationHeader(user, pass));
    // A new connection per attempt, and said so; no "Expect: 100-continue".
    Client::addHeader(headers, "Connection: close");
    Client::addHeader(headers, "Expect:");

    CURL* h = m_client->post = m_client->makeHandle(m_url, headers);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_body.constData());
}

DeviceRequest::~DeviceRequest() = default;

void DeviceRequest::setCancelFlag(const std::atomic<bool>* cancelled) {
    m_client->cancelled = cancelled;
}

void DeviceRequest::setPin(const QString& pin) {
    m_pin = pin;
}

DeviceRequest::Answer DeviceRequest::send() {
    if (m_client->isCancelled()) {
        Answer answer;
        answer.failure = QStringLiteral("The run was cancelled.");
        return answer;
    }
    if (m_hostCell.isEmpty() || m_hostCell.startsWith(QLatin1Char('/'))) {
        // libcurl would read the page path as the host name and go looking for it.
        Answer answer;
        answer.failure = QStringLiteral("No host name or address is given.");
        return answer;
    }
    Answer answer;
    if (RequestTokenHosts::wantsToken(m_url)) {
        answer = postWithToken();
    } else {
        answer = post(m_body);
        if (RequestToken::isRefusal(answer.status, answer.body))
            answer = postWithToken();
    }
    return answer;
}

DeviceRequest::Answer DeviceRequest::post(const QByteArray& body) {
    curl_easy_setopt(m_client->post, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(m_client->post, CURLOPT_POSTFIELDS, body.constData());
    return perform(Method::Post);
}

DeviceRequest::Answer DeviceRequest::fetchPage() {
    if (!m_client->page) {
        curl_slist*& headers = m_client->pageHeaders;
        Client::addHeader(headers, AcceptHeader);
        Client::addHeader(headers, authorizationHeader(m_user, m_pass));
        Client::addHeader(headers, "Connection: close");
        m_client->page = m_client->makeHandle(m_url, headers);
        curl_easy_setopt(m_client->page, CURLOPT_HTTPGET, 1L);
    }
    return perform(Method::Get);
}

DeviceRequest::Answer DeviceRequest::postWithToken() {
    const Answer page = fetchPage();
    if (!page.ok)
        return page;
    Answer refused;
    refused.status = page.status;
    const std::optional<QByteArray> token = RequestToken::fromPage(page.body);
    if (!token) {
        refused.failure =
            QStringLiteral("The device wants a request token, and its page holds none.");
        return refused;
    }
    m_token = *token;
    RequestTokenHosts::remember(m_url);
    DeviceForm guarded{m_form.page, {{RequestToken::FieldName, *token}}};
    guarded.fields += m_form.fields;
    m_tokenBody = formBody(guarded, m_boundary);
    Answer answer = post(m_tokenBody);
    if (RequestToken::isRefusal(answer.status, answer.body)) {
        refused.status = answer.status;
        refused.failure = QStringLiteral("The device refused the form's request token.");
        return refused;
    }
    return answer;
}

DeviceRequest::Answer DeviceRequest::perform(Method method) {
    Answer answer;
    CURL* h = method == Method::Post ? m_client->post : m_client->page;
    m_client->received.clear();
    m_client->errorBuffer[0] = '\0';
    m_client->presentedPin.clear();
    m_client->startWatch();
    if (m_secure) {
        const QByteArray pin = m_pin.toLatin1();
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, pin.isEmpty() ? nullptr : pin.constData());
    }
    const CURLcode code = m_client->transfer(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.presentedPin = m_client->presentedPin;
    answer.repinned = m_repinned;
    if (m_secure && m_pin.isEmpty())
        m_pin = answer.presentedPin; // the key seen first holds for the later connections
    if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        if (acceptsVerifiedKey())
            return perform(method);
        answer.keyChanged = true;
        answer.failure = QStringLiteral("The device presented another key than the pinned one.");
        return answer;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK && m_client->isCancelled()) {
        answer.failure = QStringLiteral("The run was cancelled.");
        return answer;
    }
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
    return answer;
}

// A device whose key changed may have been given a certificate that a known
// authority vouches for; a handshake of its own, verifying, decides. Its key is
// then the pin, once per request.
bool DeviceRequest::acceptsVerifiedKey() {
    if (m_repinned)
        return false;
    const CertificateProbe::Result probe = CertificateProbe::fetch(m_hostCell, true, m_timeouts);
    if (!probe.verified || probe.pin.isEmpty())
        return false;
    m_pin = probe.pin;
    m_repinned = true;
    return true;
}

QString DeviceRequest::failureText(int code, const char* detail) const {
    if (code == CURLE_WRITE_ERROR)
        return QStringLiteral("The answer is larger than %1 bytes.").arg(MaxBodyBytes);
    const QString generic = QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    const QString detailed = QString::fromUtf8(detail);
    // libcurl's details name hosts and reasons; should one ever echo a secret,
    // the generic text stands in for it.
    if (detailed.isEmpty() || revealsSecret(detailed))
        return generic + QLatin1Char('.');
    return generic + QStringLiteral(": ") + detailed;
}

bool DeviceRequest::revealsSecret(const QString& text) const {
    QList<QByteArray> secrets{m_user.toUtf8(), m_pass.toUtf8(), m_token};
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(m_client->post, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
        secrets += cookieValues(cookies);
        curl_slist_free_all(cookies);
    }
    const QByteArray bytes = text.toUtf8();
    return std::any_of(secrets.cbegin(), secrets.cend(), [&](const QByteArray& secret) {
        return !secret.isEmpty() && bytes.contains(secret);
    });
}

} // namespace cfgvault

#include "device/DeviceRequest.h"

#include "device/DeviceCookies.h"
#include "device/RequestToken.h"
#include "device/RequestTokenHosts.h"

#include <curl/curl.h>

namespace cfgvault {

namespace {

const char* const AcceptHeader = "Accept: text/html, */*";

QByteArray authorizationHeader(const QString& user, const QString& pass) {
    // Built here rather than by libcurl, which leaves the header out for an
    // empty user name; the device always gets one.
    return "Authorization: Basic " + (user + QLatin1Char(':') + pass).toUtf8().toBase64();
}

} // namespace

// The libcurl handles of one prepared request and what they point at: the
// POST of the form, and the GET of its page for devices that want a request
// token, made on first need. Both share the cookie jar of the attempt and the
// transfer that runs them; only one runs at a time.
struct DeviceRequest::Client {
    Client(DeviceTimeouts timeouts, const DeviceProxy& proxy) : transfer(timeouts, proxy) {}

    DeviceCookies cookies;
    DeviceTransfer transfer;
    CURL* post = nullptr;
    CURL* page = nullptr;
    curl_slist* postHeaders = nullptr;
    curl_slist* pageHeaders = nullptr;

    ~Client() {
        if (post)
            curl_easy_cleanup(post);
        if (page)
            curl_easy_cleanup(page);
        curl_slist_free_all(postHeaders);
        curl_slist_free_all(pageHeaders);
    }

    static void addHeader(curl_slist*& headers, const QByteArray& line) {
        DeviceTransfer::addHeader(headers, line);
    }

    CURL* makeHandle(const QString& url, curl_slist* headers) {
        return transfer.makeHandle(url, headers, cookies.share());
    }
};

QByteArray DeviceRequest::boundaryAt(const QDateTime& moment) {
    return "--------" + moment.toString(QStringLiteral("MMddyyHHmmsszzz")).toLatin1();
}

QByteArray DeviceRequest::formBody(const DeviceForm& form, const QByteArray& boundary) {
    QByteArray body;
    // The file goes first: the last part's value ends in the CR LF before the
    // closing delimiter, which would be one more line of the configuration.
    if (form.file) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + form.file->field + "\"; filename=\"" +
                form.file->fileName + "\"\r\n";
        body += "Content-Type: text/xml\r\n";
        body += "\r\n";
        body += form.file->content + "\r\n";
    }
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
                             const QString& pass, const QString& https, Timeouts timeouts,
                             const DeviceProxy& proxy)
    : m_form(form), m_hostCell(host), m_user(user), m_pass(pass),
      m_client(std::make_unique<Client>(timeouts, proxy)) {
    const bool secure = https == QLatin1String("1");
    m_url = (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
            QString::fromLatin1(form.page);
    m_boundary = boundaryAt(QDateTime::currentDateTime());
    m_body = formBody(form, m_boundary);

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
    m_client->transfer.setCancelFlag(cancelled);
}

void DeviceRequest::setAnswerFolder(const QString& folder) {
    m_client->transfer.setAnswerFolder(folder);
}

void DeviceRequest::setPin(const QString& pin) {
    if (m_url.startsWith(QLatin1String("https://")))
        m_client->transfer.holdToKey(m_hostCell, pin);
}

const DeviceKeyState& DeviceRequest::keyState() const {
    return m_client->transfer.keyState();
}

DeviceRequest::Answer DeviceRequest::send() {
    if (m_client->transfer.isCancelled()) {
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
    // Each attempt on its own: its deadline starts now, and its session
    // cookies go with it.
    m_client->transfer.beginAttempt();
    m_client->cookies.clear(m_client->post);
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
    DeviceForm guarded{
        .page = m_form.page, .fields = {{RequestToken::FieldName, *token}}, .file = m_form.file};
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
    DeviceTransfer::Reply reply = m_client->transfer.perform(h);
    answer.status = reply.status;
    answer.failure =
        m_client->transfer.failureOf(reply, {m_user.toUtf8(), m_pass.toUtf8(), m_token});
    if (!answer.failure.isEmpty())
        return answer;
    if (answer.status < 200 || answer.status > 299) {
        answer.failure =
            QStringLiteral("The device answered with HTTP status %1.").arg(answer.status);
        return answer;
    }
    answer.ok = true;
    answer.body = std::move(reply.body);
    answer.file = std::move(reply.file);
    return answer;
}

} // namespace cfgvault

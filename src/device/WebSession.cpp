/*
 * Runs the requests of a session one after another on a single curl handle, which begin()
 * replaces, exchange() makes when there is none and the destructor frees. exchange() sets address,
 * headers and method anew for each request, has m_transfer perform it and turns the outcome into a
 * Reply, whose `failure` is empty when the transfer succeeded. urlEncoded() and multipart() build
 * form bodies and touch no session state.
 */
#include "device/WebSession.h"

#include "device/DeviceCookies.h"

#include <QRandomGenerator>
#include <QUrl>

#include <curl/curl.h>

namespace cfgvault {

namespace {

// A program of its own, not a browser of the nineties: successors' interfaces
// do not guard against either, and the name tells their logs who came.
const char* const UserAgent = "cfgvault";

// Where the answer redirects to, resolved against the request as a browser
// would; redirects are never followed, the attempt reads them.
QString redirectPathOf(CURL* handle) {
    const char* target = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
        return {};
    return QUrl(QString::fromUtf8(target)).path();
}

} // namespace

WebSession::WebSession(const DeviceSessionSetup& setup)
    : m_target(setup.target), m_transfer(setup.timeouts, setup.proxy) {
    DeviceCookies::setUpClient(); // before any other call of libcurl
    m_secrets << m_target.user.toUtf8() << m_target.password.toUtf8();
    if (m_target.https)
        m_transfer.holdToKey(m_target.host, m_target.pin);
}

WebSession::~WebSession() {
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

Result<void> WebSession::checkStart() const {
    if (m_transfer.isCancelled())
        return Failure{QStringLiteral("The run was cancelled.")};
    if (m_target.host.isEmpty() || m_target.host.startsWith(QLatin1Char('/')))
        // libcurl would read the page path as the host name and go looking for it.
        return Failure{QStringLiteral("No host name or address is given.")};
    return {};
}

void WebSession::begin() {
    if (m_handle)
        curl_easy_cleanup(m_handle);
    // Cleared before makeHandle() so that the destructor would not free the old handle a second
    // time if that call threw.
    m_handle = nullptr;
    m_handle = m_transfer.makeHandle(url("/"), nullptr, nullptr);
    m_transfer.beginAttempt();
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, UserAgent);
}

QString WebSession::url(const QByteArray& path) const {
    return (m_target.https ? QStringLiteral("https://") : QStringLiteral("http://")) +
           m_target.host + QString::fromLatin1(path);
}

WebSession::Reply WebSession::exchange(const Request& request) {
    if (!m_handle)
        begin();
    curl_slist* headers = nullptr;
    DeviceTransfer::addHeader(headers, "Accept: */*");
    if (request.basicAuth) {
        const QByteArray pair = (m_target.user + QLatin1Char(':') + m_target.password).toUtf8();
        DeviceTransfer::addHeader(headers, "Authorization: Basic " + pair.toBase64());
    }
    if (!request.csrfToken.isEmpty())
        DeviceTransfer::addHeader(headers, "X-CSRFToken: " + request.csrfToken);
    // A post without a content type goes out with libcurl's default,
    // application/x-www-form-urlencoded.
    if (request.post && !request.contentType.isEmpty())
        DeviceTransfer::addHeader(headers, "Content-Type: " + request.contentType);
    DeviceTransfer::addHeader(headers, "Connection: close");
    // A header without a value makes libcurl leave out its own "Expect: 100-continue", so a large
    // post does not wait for an interim answer.
    DeviceTransfer::addHeader(headers, "Expect:");

    curl_easy_setopt(m_handle, CURLOPT_URL, url(request.path).toUtf8().constData());
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers);
    if (request.post) {
        // libcurl does not copy POSTFIELDS, so the bytes live in a member that outlasts the call.
        // The explicit size keeps it from measuring the body up to the first null byte.
        m_body = request.body;
        curl_easy_setopt(m_handle, CURLOPT_POST, 1L);
        curl_easy_setopt(m_handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
        curl_easy_setopt(m_handle, CURLOPT_POSTFIELDS, m_body.constData());
    } else {
        // Also switches the handle back from an earlier post, whose method would otherwise stay
        // set.
        curl_easy_setopt(m_handle, CURLOPT_HTTPGET, 1L);
    }
    DeviceTransfer::Reply transferred = m_transfer.perform(m_handle);
    // The handle outlives this call, so it must let go of the list before the list is freed.
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    Reply reply;
    reply.status = transferred.status;
    reply.failure = m_transfer.failureOf(transferred, m_secrets);
    // A failed transfer passes on its status and reason only; body, redirect and file stay empty.
    if (reply.failure.isEmpty()) {
        reply.body = std::move(transferred.body);
        reply.contentDisposition = std::move(transferred.contentDisposition);
        reply.redirectPath = redirectPathOf(m_handle);
        reply.file = std::move(transferred.file);
    }
    return reply;
}

// Names and values are both escaped, so "&" or "=" inside them cannot split a field: the pair "a",
// "b&c" gives "a=b%26c". A blank becomes "%20", not "+".
QByteArray WebSession::urlEncoded(const Fields& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += name.toPercentEncoding() + '=' + value.toPercentEncoding();
    }
    return body;
}

WebSession::Multipart WebSession::multipart(const Fields& fields, const DeviceForm::File& file) {
    // A boundary that occurred in a value or in the file would end its part early, so a new random
    // one is drawn until none contains it.
    auto occurs = [&](const QByteArray& boundary) {
        if (file.content.contains(boundary))
            return true;
        for (const auto& [name, value] : fields) {
            if (value.contains(boundary))
                return true;
        }
        return false;
    };
    QByteArray boundary;
    do {
        boundary =
            "----cfgvault" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    } while (occurs(boundary));
    QByteArray body;
    auto partHead = [&](const QByteArray& disposition) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
    };
    for (const auto& [name, value] : fields) {
        partHead("name=\"" + name + '"');
        // The empty line ends the part's headers; the line break after the value belongs to the
        // next delimiter, not to the value.
        body += "\r\n" + value + "\r\n";
    }
    partHead("name=\"" + file.field + "\"; filename=\"" + file.fileName + '"');
    body += "Content-Type: text/xml\r\n\r\n" + file.content + "\r\n";
    // Two more dashes after the boundary mark the end of the form.
    body += "--" + boundary + "--\r\n";
    return {.body = body, .contentType = "multipart/form-data; boundary=" + boundary};
}

} // namespace cfgvault

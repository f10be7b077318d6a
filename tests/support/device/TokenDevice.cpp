/*
 * Plays an appliance whose forms need a session cookie and a matching token. replyTo() sends a GET
 * to page(), which opens or continues a session and shows its token, and any other method to
 * post(), which recomputes the token and compares. Tokens are derived from the session id, so none
 * has to be looked up. One mutex guards the settings, the queue and the lists.
 */
#include "support/device/TokenDevice.h"

#include <QCryptographicHash>

namespace cfgvault::test {

namespace {

const QByteArray FieldName = "__csrf_magic";
const QByteArray SessionCookie = "PHPSESSID";

QByteArray boundaryOf(const RecordedRequest& request) {
    const QByteArray type = request.header("Content-Type");
    // Takes all that follows the 9 characters of "boundary=", so it has to be the header's last
    // parameter: "multipart/form-data; boundary=abc" gives "abc".
    const qsizetype at = type.indexOf("boundary=");
    return at < 0 ? QByteArray() : type.mid(at + 9);
}

} // namespace

const QByteArray TokenDevice::BadRequestTokenText =
    "Bad request token. Please make sure cookies are enabled and try again.";

TokenDevice::TokenDevice(DeviceServer& server, Refusal refusal)
    : m_server(server), m_refusal(refusal) {
    // The handler captures `this`, so the destructor has to take it off the server again.
    m_server.setHandler([this](const RecordedRequest& request) { return replyTo(request); });
}

TokenDevice::~TokenDevice() {
    m_server.setHandler(nullptr);
}

void TokenDevice::setPageHoldsToken(bool holds) {
    std::lock_guard lock(m_mutex);
    m_pageHoldsToken = holds;
}

void TokenDevice::setForgetsSessions(bool forgets) {
    std::lock_guard lock(m_mutex);
    m_forgetsSessions = forgets;
}

void TokenDevice::enqueueAccepted(const DeviceReply& reply) {
    std::lock_guard lock(m_mutex);
    m_accepted.push_back(reply);
}

void TokenDevice::setFormHandler(DeviceServer::Handler handler) {
    std::lock_guard lock(m_mutex);
    m_formHandler = std::move(handler);
}

QList<QByteArray> TokenDevice::tokens() const {
    std::lock_guard lock(m_mutex);
    return m_tokens;
}

QList<QByteArray> TokenDevice::sessions() const {
    std::lock_guard lock(m_mutex);
    return m_issuedSessions;
}

DeviceReply TokenDevice::replyTo(const RecordedRequest& request) {
    // The lock is held for the whole reply, form handler included. The mutex is not recursive, so
    // a form handler that calls tokens(), enqueueAccepted() or another locking method would
    // deadlock.
    std::lock_guard lock(m_mutex);
    const DeviceReply reply = request.method == "GET" ? page(request) : post(request);
    // Cleared after the reply is made, so a GET still hands out a cookie and token, but the next
    // POST finds its session gone. m_issuedSessions keeps the id.
    if (m_forgetsSessions)
        m_sessions.clear();
    return reply;
}

DeviceReply TokenDevice::page(const RecordedRequest& request) {
    DeviceReply reply;
    QByteArray session = sessionOf(request);
    // A cookie naming no live session counts as none, and a new id is issued; the first is
    // "s1x9f3c".
    if (session.isEmpty()) {
        session = "s" + QByteArray::number(++m_issued) + "x9f3c";
        m_sessions << session;
        m_issuedSessions << session;
        reply.headers << "Set-Cookie: " + SessionCookie + "=" + session + "; path=/";
    }
    const QByteArray token = tokenFor(session);
    // A repeated GET in one session yields the same token, which is listed once.
    if (!m_tokens.contains(token))
        m_tokens << token;
    const QByteArray field = m_pageHoldsToken ? "<input type='hidden' name='" + FieldName +
                                                    "' value=\"" + token + "\" />"
                                              : QByteArray();
    reply.body = "<html><head><title>m0n0wall</title></head><body>\n"
                 "<form action=\"" +
                 request.target + "\" method=\"post\">" + field +
                 "\n<input name=\"Submit\" type=\"submit\" class=\"formbtn\" value=\"Go\">\n"
                 "</form></body></html>\n";
    return reply;
}

DeviceReply TokenDevice::post(const RecordedRequest& request) {
    const QByteArray session = sessionOf(request);
    QByteArray sent;
    // The first part with the token's name decides; later ones are ignored.
    for (const auto& [name, value] : formParts(request)) {
        if (name == FieldName) {
            sent = value;
            break;
        }
    }
    // The session check is needed because tokenFor() gives a value for an empty session too. A
    // missing field leaves `sent` empty, which cannot match a token starting with "sid:".
    if (session.isEmpty() || sent != tokenFor(session))
        return refusal();
    // Queued replies go before the form handler, and a refused POST uses none of them up.
    if (m_accepted.empty())
        return m_formHandler ? m_formHandler(request) : DeviceReply::ok();
    DeviceReply next = m_accepted.front();
    m_accepted.pop_front();
    return next;
}

DeviceReply TokenDevice::refusal() const {
    if (m_refusal == Refusal::BadRequestToken)
        return DeviceReply::ok(BadRequestTokenText);
    return DeviceReply::withStatus(403, "<html><head><title>CSRF check failed</title></head>"
                                        "<body>CSRF check failed. Your form session may have "
                                        "expired.</body></html>");
}

// The live session named by the request's cookie, or nothing.
QByteArray TokenDevice::sessionOf(const RecordedRequest& request) const {
    for (QByteArray pair : request.header("Cookie").split(';')) {
        pair = pair.trimmed();
        if (pair.startsWith(SessionCookie + "=")) {
            const QByteArray session = pair.mid(SessionCookie.size() + 1);
            return m_sessions.contains(session) ? session : QByteArray();
        }
    }
    return {};
}

// The same session gives the same token each time, which lets post() check one without storing it.
QByteArray TokenDevice::tokenFor(const QByteArray& session) const {
    const QByteArray digest =
        QCryptographicHash::hash("device-secret:" + session, QCryptographicHash::Sha1).toHex();
    return "sid:" + digest + ",1718000000";
}

QList<std::pair<QByteArray, QByteArray>> TokenDevice::formParts(const RecordedRequest& request) {
    QList<std::pair<QByteArray, QByteArray>> parts;
    const QByteArray boundary = boundaryOf(request);
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;
    // The first delimiter counts only at the start of the body or after a CR LF.
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (at < 0)
        return parts;
    at = body.indexOf(delimiter, at) + delimiter.size();
    // CR LF after a delimiter announces another part; the closing delimiter has "--" there and
    // ends the loop.
    while (body.mid(at, 2) == "\r\n") {
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        // A part whose header block does not end before the next delimiter stops the parsing; the
        // parts read so far are kept.
        if (headEnd < 0 || next < 0 || headEnd > next)
            break;
        const QByteArray head = body.mid(at + 2, headEnd - at - 2);
        const qsizetype nameAt = head.indexOf("name=\"");
        const QByteArray name =
            nameAt < 0 ? QByteArray()
                       : head.mid(nameAt + 6, head.indexOf('"', nameAt + 6) - nameAt - 6);
        // With boundary "b", the body "--b\r\nH\r\n\r\nv\r\n--b--" has `at` 3, `headEnd` 6 and
        // `next` 11, so the value is the 1 byte at 10, "v". `at` then moves to 16, onto the
        // closing "--".
        parts.append({name, body.mid(headEnd + 4, next - headEnd - 4)});
        at = next + 2 + delimiter.size();
    }
    return parts;
}

} // namespace cfgvault::test

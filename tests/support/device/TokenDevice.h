#pragma once

#include "support/device/DeviceReply.h"
#include "support/device/DeviceServer.h"
#include "support/device/RecordedRequest.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <mutex>
#include <utility>

namespace cfgvault::test {

// Turns a test device server into an appliance that guards its forms with a
// request token, as m0n0wall 1.8 does: a GET starts a session (cookie
// PHPSESSID) and answers a page holding the hidden field
// <input type='hidden' name='__csrf_magic' value="sid:…,…">, whose value is
// bound to that session. A POST is accepted only when its multipart body has a
// part `__csrf_magic` with exactly the session's token and the session cookie
// comes with it. A token sent as the last part carries the CR LF before the
// closing delimiter in its value and so does not match, as on the appliance.
//
// Refused POSTs get status 200 and "Bad request token. Please make sure cookies
// are enabled and try again.", or in the 403 variant a "CSRF check failed" page.
class TokenDevice {
public:
    enum class Refusal { BadRequestToken, CsrfCheckFailed };

    static const QByteArray BadRequestTokenText;

    // Installs itself as the server's handler; the server must outlive it.
    explicit TokenDevice(DeviceServer& server, Refusal refusal = Refusal::BadRequestToken);
    ~TokenDevice();
    TokenDevice(const TokenDevice&) = delete;
    TokenDevice& operator=(const TokenDevice&) = delete;

    // A page without the hidden field (a device whose pages lost it).
    void setPageHoldsToken(bool holds);
    // Sessions end with every request, so no token is ever accepted (a device
    // that cannot keep sessions).
    void setForgetsSessions(bool forgets);
    // The answers to accepted POSTs, in order; afterwards DeviceReply::ok(),
    // or what the form handler answers when one is set.
    void enqueueAccepted(const DeviceReply& reply);
    // The page behind the token check: answers every accepted POST once the
    // queue is empty (called under the device's lock).
    void setFormHandler(DeviceServer::Handler handler);

    // The answer to one request, as the server's handler gives it.
    DeviceReply replyTo(const RecordedRequest& request);

    // Every token and session id handed out so far (to check they leak nowhere).
    QList<QByteArray> tokens() const;
    QList<QByteArray> sessions() const;

    // The parts of a multipart form body as a form handler reads them: a
    // part's value runs up to the CR LF before the next delimiter.
    static QList<std::pair<QByteArray, QByteArray>> formParts(const RecordedRequest& request);

private:
    DeviceReply page(const RecordedRequest& request);
    DeviceReply post(const RecordedRequest& request);
    DeviceReply refusal() const;
    QByteArray sessionOf(const RecordedRequest& request) const;
    QByteArray tokenFor(const QByteArray& session) const;

    DeviceServer& m_server;
    Refusal m_refusal;
    mutable std::mutex m_mutex;
    bool m_pageHoldsToken = true;
    bool m_forgetsSessions = false;
    std::deque<DeviceReply> m_accepted;
    DeviceServer::Handler m_formHandler;
    QList<QByteArray> m_sessions; // live sessions, oldest first
    QList<QByteArray> m_issuedSessions;
    QList<QByteArray> m_tokens;
    int m_issued = 0;
};

} // namespace cfgvault::test

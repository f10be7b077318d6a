#pragma once

#include "device/DeviceAnswer.h"
#include "device/DeviceForm.h"
#include "device/DeviceTimeouts.h"
#include "device/DeviceTransfer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>

namespace cfgvault {

// The one way cfgvault talks to an appliance: an HTTP/1.0 POST of a multipart
// form with Basic authentication. Prepared once per host (URL, body and its
// boundary), then sent once per attempt, each time over a new connection.
//
// The connection is DeviceTransfer's (TLS, time-outs, cancel, body limit).
// Cookies a device sets are kept for the attempt that got them (DeviceCookies),
// and the whole attempt has a deadline (DeviceTimeouts).
//
// Appliances that guard their forms with a request token (m0n0wall 1.8) refuse
// the plain form (RequestToken::isRefusal). Within the same attempt the request
// then fetches the page (GET, same URL, credentials and cookies), takes the
// hidden field `__csrf_magic` from it and posts the form again with that field
// as the first part: the last part's value ends in CR LF, so a token there
// would not match. From then on (RequestTokenHosts) every attempt on the URL
// starts with the GET and posts once. Devices that accept the plain form get
// exactly that one POST. The token and the session cookie never appear in an
// answer's failure text.
class DeviceRequest {
public:
    using Timeouts = DeviceTimeouts;

    // The outcome of one attempt.
    using Answer = DeviceAnswer;

    // The largest body accepted; a configuration is far smaller.
    static constexpr qint64 MaxBodyBytes = DeviceTransfer::MaxBodyBytes;

    // Prepares the request for one host: "http://" (or "https://" when `https` is
    // exactly "1") + host + the form's page, the form body with a boundary taken
    // from the local time now, and Basic credentials (sent even when both are empty).
    // Every attempt goes to the device by `proxy`.
    DeviceRequest(const DeviceForm& form, const QString& host, const QString& user,
                  const QString& pass, const QString& https, Timeouts timeouts = {},
                  const DeviceProxy& proxy = {});
    ~DeviceRequest();
    DeviceRequest(const DeviceRequest&) = delete;
    DeviceRequest& operator=(const DeviceRequest&) = delete;

    // A flag that, once set (from any thread), aborts the attempt in progress
    // within about a second and fails every later one at once.
    void setCancelFlag(const std::atomic<bool>* cancelled);
    // Where a large answer goes on arriving (DeviceTransfer::setAnswerFolder).
    void setAnswerFolder(const QString& folder);

    // The key an HTTPS device must present ("sha256//…"); empty: any key, the
    // first one seen then holding for the request's later connections.
    void setPin(const QString& pin);
    const DeviceKeyState& keyState() const;

    // One attempt: posts the prepared body and waits for the whole answer; for a
    // device that wants a request token, fetches the page and posts with it. A
    // refused form is a failed attempt.
    Answer send();

    const QString& url() const { return m_url; }
    const QByteArray& boundary() const { return m_boundary; }
    const QByteArray& body() const { return m_body; }

    // "--------" and the moment as fifteen digits: MMDDYY, hh (00-23), mm, ss, zzz.
    static QByteArray boundaryAt(const QDateTime& moment);
    // The form's file first, as a part with its file name and "Content-Type:
    // text/xml"; then each field as "--" boundary, its Content-Disposition line,
    // a blank line and the value; then CR LF and the closing delimiter. The
    // fields' parts carry no Content-Type.
    static QByteArray formBody(const DeviceForm& form, const QByteArray& boundary);

private:
    struct Client;
    enum class Method { Post, Get };

    Answer post(const QByteArray& body);
    Answer fetchPage();
    Answer postWithToken();
    Answer perform(Method method);

    DeviceForm m_form;
    QString m_hostCell;
    QString m_url;
    QByteArray m_boundary;
    QByteArray m_body;
    QByteArray m_tokenBody; // the body with the token as first part, while it is sent
    QByteArray m_token;     // the last token handed out, kept out of failure texts
    QString m_user;
    QString m_pass;
    std::unique_ptr<Client> m_client;
};

} // namespace cfgvault

#pragma once

#include "device/DeviceForm.h"
#include "device/DeviceTimeouts.h"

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
// HTTPS goes through OpenSSL and negotiates the highest version both sides
// speak, down to TLS 1.0 with the legacy ciphers old appliances offer
// (LegacyTls). The certificate is not checked against authorities, since
// appliances sign their own: the device's public key is checked instead. With a
// pin (setPin), a connection to a device presenting another key ends after the
// handshake, before any request (and so any credential) is sent; the attempt
// then fails unless the new certificate verifies against the system's trust
// store for the host's name, in which case its key is pinned in its place and
// the attempt goes on. Without a pin, the first key seen is required for the
// rest of the request's attempts. Cookies a device sets are kept for the
// program's life (DeviceCookies). Redirects are not followed.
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
    struct Answer {
        bool ok = false; // a 2xx status came with its whole body, the form not refused
        long status = 0; // the HTTP status of the attempt's last answer, 0 when none arrived
        QByteArray body; // the body, byte for byte
        QString failure; // why the attempt failed, in the user's words; never a credential
        // HTTPS: the key the device presented (PublicKeyPin), once a handshake completed.
        QString presentedPin;
        // The device presented another key than the pinned one: no retry can help.
        bool keyChanged = false;
        // The pinned key was replaced by one that verifies against the trust store.
        bool repinned = false;
    };

    // The largest body accepted; a configuration is far smaller.
    static constexpr qint64 MaxBodyBytes = qint64(256) << 20;

    // Prepares the request for one host: "http://" (or "https://" when `https` is
    // exactly "1") + host + the form's page, the form body with a boundary taken
    // from the local time now, and Basic credentials (sent even when both are empty).
    DeviceRequest(const DeviceForm& form, const QString& host, const QString& user,
                  const QString& pass, const QString& https, Timeouts timeouts = {});
    ~DeviceRequest();
    DeviceRequest(const DeviceRequest&) = delete;
    DeviceRequest& operator=(const DeviceRequest&) = delete;

    // A flag that, once set (from any thread), aborts the attempt in progress
    // within about a second and fails every later one at once.
    void setCancelFlag(const std::atomic<bool>* cancelled);

    // The key an HTTPS device must present ("sha256//…"); empty: any key, the
    // first one seen then holding for the request's later connections.
    void setPin(const QString& pin);
    const QString& pin() const { return m_pin; }

    // One attempt: posts the prepared body and waits for the whole answer; for a
    // device that wants a request token, fetches the page and posts with it. A
    // refused form is a failed attempt.
    Answer send();

    const QString& url() const { return m_url; }
    const QByteArray& boundary() const { return m_boundary; }
    const QByteArray& body() const { return m_body; }

    // "--------" and the moment as fifteen digits: MMDDYY, hh (00-23), mm, ss, zzz.
    static QByteArray boundaryAt(const QDateTime& moment);
    // Each field as "--" boundary, its Content-Disposition line, a blank line and
    // the value; then CR LF and the closing delimiter. Parts carry no Content-Type.
    static QByteArray formBody(const DeviceForm& form, const QByteArray& boundary);

private:
    struct Client;
    enum class Method { Post, Get };

    Answer post(const QByteArray& body);
    Answer fetchPage();
    Answer postWithToken();
    Answer perform(Method method);
    bool acceptsVerifiedKey();
    QString failureText(int code, const char* detail) const;
    bool revealsSecret(const QString& text) const;

    DeviceForm m_form;
    QString m_hostCell;
    QString m_url;
    QByteArray m_boundary;
    QByteArray m_body;
    QByteArray m_tokenBody; // the body with the token as first part, while it is sent
    QByteArray m_token;     // the last token handed out, kept out of failure texts
    QString m_user;
    QString m_pass;
    bool m_secure = false;
    QString m_pin;           // the key the device must present; empty until one is known
    bool m_repinned = false; // the pin was replaced by a verified key in this request
    DeviceTimeouts m_timeouts;
    std::unique_ptr<Client> m_client;
};

} // namespace cfgvault

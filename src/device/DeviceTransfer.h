#pragma once

#include "device/DeviceAnswer.h"
#include "device/DeviceProxy.h"
#include "device/DeviceTimeouts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

typedef void CURL;
typedef void CURLM;
typedef void CURLSH;
struct curl_slist;

namespace cfgvault {

class AnswerFile;

// The libcurl plumbing every device request shares: handles with the program's
// time-outs, TLS settings and user agent, one transfer at a time driven so that
// a cancel is seen within moments and a stalled transfer ends, the answer
// collected up to the body limit, and the failure texts of transfers that did
// not complete, which never reveal a secret.
//
// HTTPS goes through OpenSSL and negotiates the highest version both sides
// speak, down to TLS 1.0 with the legacy ciphers old appliances offer
// (LegacyTls). The certificate is not checked against authorities, since
// appliances sign their own: the device's public key is checked instead. Held
// to a key (holdToKey), a connection to a device presenting another key ends
// after the handshake, before any request (and so any credential) is sent; the
// transfer then fails unless the new certificate verifies against the system's
// trust store and names the host in its subjectAltName (CertificateProbe), in
// which case its key takes the pin's place and the transfer goes on; the key
// state says so, for the run to keep a trace. Without a pin, the first key seen
// is required for the later connections. Redirects are not followed.
//
// The transfers of one attempt (beginAttempt) share its deadline: a device
// that keeps a transfer alive with a trickle of bytes, which the stall limit
// never catches, fails the attempt there.
class DeviceTransfer {
public:
    // What one transfer brought back.
    struct Reply {
        CURL* handle = nullptr;
        int code = 0;    // libcurl's result; 0 when the transfer completed
        long status = 0; // the HTTP status, 0 when none arrived
        QByteArray body; // the whole body, or its first SpillBytes when it went to `file`
        QByteArray contentDisposition;    // the header's value, empty when absent
        std::shared_ptr<AnswerFile> file; // the whole body of a large answer, else null
    };

    using KeyState = DeviceKeyState;

    // The largest body kept in memory; a configuration is far smaller.
    static constexpr qint64 MaxBodyBytes = qint64(256) << 20;
    // With an answer folder, a body that grows past this goes on in a file there.
    static constexpr qint64 SpillBytes = qint64(1) << 20;
    // The largest body kept in a file.
    static constexpr qint64 MaxFileBytes = qint64(4) << 30;

    // Every handle it makes goes to the device by `proxy`.
    explicit DeviceTransfer(DeviceTimeouts timeouts, DeviceProxy proxy = {});
    ~DeviceTransfer();
    DeviceTransfer(const DeviceTransfer&) = delete;
    DeviceTransfer& operator=(const DeviceTransfer&) = delete;

    // A flag that, once set (from any thread), aborts the transfer in progress.
    void setCancelFlag(const std::atomic<bool>* cancelled) { m_cancelled = cancelled; }
    bool isCancelled() const { return m_cancelled && m_cancelled->load(); }
    std::chrono::milliseconds stallLimit() const { return m_stallLimit; }

    // Where an answer larger than SpillBytes goes on arriving, in a file beside
    // the configuration it may become (empty: every answer stays in memory).
    void setAnswerFolder(const QString& folder) { m_answerFolder = folder; }
    // Starts the clock of an attempt: its transfers from now on, however many,
    // end with a failure once the attempt's deadline has passed.
    void beginAttempt();

    // Holds HTTPS transfers to the key `pin` (empty: the first key seen) of the
    // device at `hostCell`, the Host field as typed, whose name the trust store
    // checks a new certificate against.
    void holdToKey(const QString& hostCell, const QString& pin);
    const KeyState& keyState() const { return m_key; }

    // A handle for `url` with everything but the method: HTTP/1.0, the headers,
    // a cookie engine (the shared jar `cookies`, or the handle's own when null),
    // a new connection, no redirects, the time-outs and TLS. The caller cleans it up.
    CURL* makeHandle(const QString& url, curl_slist* headers, CURLSH* cookies);

    // One transfer of `handle` to its end, held to the key if one is set.
    Reply perform(CURL* handle);

    // Why a transfer did not complete: the run was cancelled, the device went
    // silent, or libcurl's reason, whose detail is left out should it hold one
    // of `secrets` or a cookie value of the handle. Empty when it completed.
    QString failureOf(const Reply& reply, const QList<QByteArray>& secrets) const;

    // Appends a header line; throws std::bad_alloc when libcurl cannot.
    static void addHeader(curl_slist*& headers, const QByteArray& line);

private:
    using Clock = std::chrono::steady_clock;

    friend struct TransferCallbacks;

    int transfer(CURL* handle);
    bool receive(QByteArrayView bytes);
    void startWatch();
    bool acceptsVerifiedKey();
    bool pastDeadline();
    std::chrono::milliseconds timeLeft() const;

    CURLM* m_multi = nullptr; // drives one transfer at a time, so a cancel is seen at once
    QByteArray m_received;
    QString m_answerFolder;
    std::shared_ptr<AnswerFile> m_answerFile; // the answer in progress, once it outgrew memory
    QString m_answerFileError;                // why the answer could not be kept
    QByteArray m_contentDisposition;
    char m_errorBuffer[256] = {}; // CURL_ERROR_SIZE
    std::chrono::milliseconds m_connectLimit;
    std::chrono::milliseconds m_stallLimit;
    const std::atomic<bool>* m_cancelled = nullptr;
    DeviceTimeouts m_timeouts;
    DeviceProxy m_proxy;

    bool m_holdsKey = false;
    QString m_hostCell;
    KeyState m_key;
    QString m_handshakeKey; // written by each handshake (LegacyTls)

    // The stall watch: the time of the last byte that went either way.
    Clock::time_point m_lastActivity;
    long long m_seenDown = -1;
    long long m_seenUp = -1;
    bool m_stalled = false;

    // The attempt's deadline, and whether a transfer ended on it.
    Clock::time_point m_attemptEnds;
    bool m_overDeadline = false;
};

} // namespace cfgvault

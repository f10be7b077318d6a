#pragma once

#include "device/DeviceForm.h"
#include "device/DeviceSession.h"
#include "device/DeviceTransfer.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace cfgvault {

// The requests of one attempt at a successor's web interface or API: a
// libcurl handle with a cookie jar of its own, made new for each attempt (a
// session and its tokens live no longer than the attempt), and the texts of
// what went wrong, which never hold the credentials, a token handed to
// keepSecret(), or a cookie.
class WebSession {
public:
    using Fields = QList<std::pair<QByteArray, QByteArray>>;

    // One request: a GET, or a POST of `body` (empty: "Content-Length: 0").
    struct Request {
        bool post = false;
        QByteArray path;
        QByteArray body;
        QByteArray contentType; // for a POST with a body
        bool basicAuth = false; // the credentials as Basic authentication (API key and secret)
        QByteArray csrfToken;   // sent as X-CSRFToken when not empty
    };

    // What came back: the transfer's reply, and why it failed when it did not complete.
    struct Reply {
        long status = 0;
        QByteArray body;
        QByteArray contentDisposition;
        QString redirectPath;             // the path a redirect points to, empty when none
        std::shared_ptr<AnswerFile> file; // a large body whole (body holds its start); else null
        QString failure;                  // empty when an answer arrived
    };

    // Talks to the setup's target within its time-outs, by its proxy.
    explicit WebSession(const DeviceSessionSetup& setup);
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    void setCancelFlag(const std::atomic<bool>* cancelled) { m_transfer.setCancelFlag(cancelled); }
    void setAnswerFolder(const QString& folder) { m_transfer.setAnswerFolder(folder); }

    // Whether an attempt can start: not when the run was cancelled or no host is given.
    Result<void> checkStart() const;
    // Starts an attempt: a new handle, an empty cookie jar, the attempt's deadline.
    void begin();
    Reply exchange(const Request& request);

    // "http://" or "https://", the host, the path.
    QString url(const QByteArray& path) const;
    // A token handed out by the device: kept out of every failure text.
    void keepSecret(const QByteArray& token) { m_secrets += token; }
    // `fields` as application/x-www-form-urlencoded.
    static QByteArray urlEncoded(const Fields& fields);
    // `fields` and then `file` as multipart/form-data, and the Content-Type
    // that names its boundary, one that occurs nowhere in the parts.
    struct Multipart {
        QByteArray body;
        QByteArray contentType;
    };
    static Multipart multipart(const Fields& fields, const DeviceForm::File& file);

    const DeviceTarget& target() const { return m_target; }
    const DeviceKeyState& keyState() const { return m_transfer.keyState(); }

private:
    DeviceTarget m_target;
    DeviceTransfer m_transfer;
    CURL* m_handle = nullptr;
    QByteArray m_body; // the body of the POST in progress, which libcurl reads from
    QList<QByteArray> m_secrets;
};

} // namespace cfgvault

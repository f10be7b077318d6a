#include "device/DeviceTransfer.h"

#include "device/AnswerFile.h"
#include "device/CertificateProbe.h"
#include "device/CookieValues.h"
#include "device/LegacyTls.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace cfgvault {

namespace {

const char* const UserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// Names the setting, so the user knows what to raise for a slow device.
QString deadlineFailure(std::chrono::milliseconds deadline) {
    const QString length = deadline.count() % 1000 == 0
                               ? QStringLiteral("%1 s").arg(deadline.count() / 1000)
                               : QStringLiteral("%1 ms").arg(deadline.count());
    return QStringLiteral("The attempt took longer than its deadline of %1 (setting \"%2\").")
        .arg(length, QString::fromLatin1(DeviceTimeouts::AttemptSetting));
}

bool startsWithWord(const QByteArray& line, const char* word) {
    const qsizetype length = qsizetype(std::strlen(word));
    return line.size() >= length && qstrnicmp(line.constData(), word, length) == 0;
}

} // namespace

// libcurl's callbacks, with its own types.
struct TransferCallbacks {
    static_assert(sizeof(DeviceTransfer::m_errorBuffer) >= CURL_ERROR_SIZE);

    static size_t collectBody(char* data, size_t size, size_t count, void* self) {
        const size_t n = size * count;
        // Anything short of all of it makes libcurl end the transfer with a write error.
        return static_cast<DeviceTransfer*>(self)->receive(QByteArrayView(data, qsizetype(n))) ? n
                                                                                               : 0;
    }

    // Keeps the last Content-Disposition: a device that answers a download
    // names the file in it.
    static size_t collectHeader(char* data, size_t size, size_t count, void* self) {
        const size_t n = size * count;
        const QByteArray line = QByteArray::fromRawData(data, qsizetype(n));
        static const char name[] = "content-disposition:";
        if (startsWithWord(line, name))
            static_cast<DeviceTransfer*>(self)->m_contentDisposition =
                line.mid(sizeof name - 1).trimmed();
        return n;
    }

    // libcurl's progress callback, called at least about once a second: ends
    // the transfer once nothing has moved for the stall limit. (libcurl's own
    // low-speed limit averages over several seconds and so overshoots.)
    static int watchStall(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* transfer = static_cast<DeviceTransfer*>(self);
        if (transfer->isCancelled() || transfer->pastDeadline())
            return 1;
        const DeviceTransfer::Clock::time_point now = DeviceTransfer::Clock::now();
        if (down != transfer->m_seenDown || up != transfer->m_seenUp) {
            transfer->m_seenDown = down;
            transfer->m_seenUp = up;
            transfer->m_lastActivity = now;
            return 0;
        }
        transfer->m_stalled = now - transfer->m_lastActivity >= transfer->m_stallLimit;
        return transfer->m_stalled ? 1 : 0;
    }
};

DeviceTransfer::DeviceTransfer(DeviceTimeouts timeouts, DeviceProxy proxy)
    : m_connectLimit(timeouts.connect), m_stallLimit(timeouts.stall), m_timeouts(timeouts),
      m_proxy(std::move(proxy)) {
    beginAttempt();
}

void DeviceTransfer::beginAttempt() {
    m_attemptEnds = Clock::now() + m_timeouts.attemptDeadline();
    m_overDeadline = false;
}

bool DeviceTransfer::pastDeadline() {
    if (Clock::now() >= m_attemptEnds)
        m_overDeadline = true;
    return m_overDeadline;
}

std::chrono::milliseconds DeviceTransfer::timeLeft() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_attemptEnds - Clock::now());
    return std::max(left, std::chrono::milliseconds(1));
}

DeviceTransfer::~DeviceTransfer() {
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void DeviceTransfer::addHeader(curl_slist*& headers, const QByteArray& line) {
    curl_slist* grown = curl_slist_append(headers, line.constData());
    if (!grown)
        throw std::bad_alloc();
    headers = grown;
}

CURL* DeviceTransfer::makeHandle(const QString& url, curl_slist* headers, CURLSH* cookies) {
    CURL* h = curl_easy_init();
    if (!h)
        throw std::runtime_error("The HTTP client cannot be initialised.");
    curl_easy_setopt(h, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    m_proxy.applyTo(h);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    if (cookies)
        curl_easy_setopt(h, CURLOPT_SHARE, cookies);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // switches the cookie engine on, no file
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectLimit.count()));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferCallbacks::watchStall);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TransferCallbacks::collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &TransferCallbacks::collectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer);
    LegacyTls::apply(h, &m_handshakeKey);
    return h;
}

// The body as it arrives: in memory, and past SpillBytes in a file of the answer
// folder, the first SpillBytes staying in memory for the checks that look at an
// answer's start.
bool DeviceTransfer::receive(QByteArrayView bytes) {
    if (m_answerFile) {
        if (m_answerFile->size() + bytes.size() > MaxFileBytes)
            return false;
        if (!m_answerFile->append(bytes)) {
            m_answerFileError = m_answerFile->errorString();
            return false;
        }
        return true;
    }
    if (m_received.size() + bytes.size() <= SpillBytes || m_answerFolder.isEmpty()) {
        if (m_received.size() + bytes.size() > MaxBodyBytes)
            return false;
        m_received.append(bytes);
        return true;
    }
    auto file = std::make_shared<AnswerFile>(m_answerFolder);
    if (!file->isOpen() || !file->append(m_received) || !file->append(bytes)) {
        m_answerFileError = file->errorString();
        return false;
    }
    m_answerFile = std::move(file);
    return true;
}

void DeviceTransfer::startWatch() {
    m_lastActivity = Clock::now();
    m_seenDown = m_seenUp = -1;
    m_stalled = false;
}

// One transfer to its end: libcurl's multi interface, waking at least every
// `CancelCheck` to see whether the run was cancelled (the transfer's own
// callback runs only about once a second while nothing moves).
int DeviceTransfer::transfer(CURL* handle) {
    static constexpr int CancelCheckMs = 50;
    if (!m_multi && !(m_multi = curl_multi_init()))
        return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(m_multi, handle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
                    result = message->data.result;
            }
            break;
        }
        if (isCancelled() || pastDeadline()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(m_multi, nullptr, 0, CancelCheckMs, nullptr);
    }
    curl_multi_remove_handle(m_multi, handle);
    return result;
}

void DeviceTransfer::holdToKey(const QString& hostCell, const QString& pin) {
    m_holdsKey = true;
    m_hostCell = hostCell;
    m_key.pin = pin;
}

DeviceTransfer::Reply DeviceTransfer::perform(CURL* handle) {
    Reply reply;
    reply.handle = handle;
    m_received.clear();
    m_answerFile.reset();
    m_answerFileError.clear();
    m_contentDisposition.clear();
    m_errorBuffer[0] = '\0';
    m_handshakeKey.clear();
    m_key.changed = false;
    const QByteArray pin = m_key.pin.toLatin1();
    if (m_holdsKey)
        curl_easy_setopt(handle, CURLOPT_PINNEDPUBLICKEY,
                         pin.isEmpty() ? nullptr : pin.constData());
    // Connecting may not outlast the attempt either.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     long(std::min(m_connectLimit, timeLeft()).count()));
    startWatch();
    reply.code = pastDeadline() ? int(CURLE_ABORTED_BY_CALLBACK) : transfer(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::exchange(m_received, QByteArray());
    reply.file = std::exchange(m_answerFile, nullptr);
    reply.contentDisposition = std::exchange(m_contentDisposition, QByteArray());
    m_key.presented = m_handshakeKey;
    if (!m_holdsKey)
        return reply;
    if (m_key.pin.isEmpty())
        m_key.pin = m_key.presented; // the key seen first holds for the later connections
    if (reply.code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        if (acceptsVerifiedKey())
            return perform(handle);
        m_key.changed = true;
    }
    return reply;
}

// A device whose key changed may have been given a certificate that a known
// authority vouches for; a handshake of its own, verifying, decides. Its key is
// then the pin, once per transfer's life.
bool DeviceTransfer::acceptsVerifiedKey() {
    if (m_key.repinned)
        return false;
    DeviceTimeouts probeTimeouts = m_timeouts;
    probeTimeouts.connect = std::min(m_connectLimit, timeLeft());
    const CertificateProbe::Result probe =
        CertificateProbe::fetch(m_hostCell, true, probeTimeouts, m_proxy);
    if (!probe.verified || probe.pin.isEmpty() || pastDeadline())
        return false;
    m_key.pin = probe.pin;
    m_key.repinned = true;
    m_key.vouchedFor = probe.verifiedName;
    m_key.vouchedBy = probe.issuer;
    return true;
}

QString DeviceTransfer::failureOf(const Reply& reply, const QList<QByteArray>& secrets) const {
    const auto code = CURLcode(reply.code);
    if (code == CURLE_OK)
        return {};
    if (code == CURLE_ABORTED_BY_CALLBACK && isCancelled())
        return QStringLiteral("The run was cancelled.");
    if (m_overDeadline)
        return deadlineFailure(m_timeouts.attemptDeadline());
    if (code == CURLE_ABORTED_BY_CALLBACK && m_stalled)
        return QStringLiteral("The device sent nothing for %1 ms.").arg(m_stallLimit.count());
    if (code == CURLE_WRITE_ERROR && !m_answerFileError.isEmpty())
        return QStringLiteral("The answer cannot be kept in '%1': %2")
            .arg(m_answerFolder, m_answerFileError);
    if (code == CURLE_WRITE_ERROR)
        return QStringLiteral("The answer is larger than %1 bytes.")
            .arg(m_answerFolder.isEmpty() ? MaxBodyBytes : MaxFileBytes);
    if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
        return QStringLiteral("The device presented another key than the pinned one.");
    const QString generic = QString::fromUtf8(curl_easy_strerror(code));
    const QString detailed = QString::fromUtf8(m_errorBuffer);
    // libcurl's details name hosts and reasons; should one ever echo a secret,
    // the generic text stands in for it.
    QList<QByteArray> hidden = secrets + m_proxy.passwords();
    curl_slist* cookies = nullptr;
    if (reply.handle &&
        curl_easy_getinfo(reply.handle, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
        hidden += cookieValues(cookies);
        curl_slist_free_all(cookies);
    }
    const QByteArray bytes = detailed.toUtf8();
    const bool reveals = std::any_of(hidden.cbegin(), hidden.cend(), [&](const QByteArray& secret) {
        return !secret.isEmpty() && bytes.contains(secret);
    });
    if (detailed.isEmpty() || reveals)
        return generic + QLatin1Char('.');
    return generic + QStringLiteral(": ") + detailed;
}

} // namespace cfgvault

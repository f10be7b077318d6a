#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

namespace cfgvault::test {

// One request as it reached the test device server.
struct RecordedRequest {
    QByteArray raw;     // every byte received: request line, headers, body
    QByteArray method;  // "POST"
    QByteArray target;  // "/diag_backup.php"
    QByteArray version; // "HTTP/1.0"
    QList<std::pair<QByteArray, QByteArray>> headers; // in order, as sent
    QByteArray body;
    QByteArray tlsVersion; // "TLSv1", "TLSv1.3"…; empty for plain HTTP
    QByteArray tlsCipher;

    // The value of the first header of that name (case-insensitive), or nothing.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(const QByteArray& name) const {
        for (const auto& entry : headers) {
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

} // namespace cfgvault::test

#pragma once

#include "support/device/RecordedRequest.h"
#include "support/device/TokenDevice.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <utility>

namespace cfgvault::test {

// What the successors' test devices read from a request as their PHP does.
namespace SuccessorForms {

using Fields = QList<std::pair<QByteArray, QByteArray>>;

// A form's fields in order, as PHP reads them: a multipart body's parts, or an
// application/x-www-form-urlencoded body with "+" and %XX decoded.
inline Fields fieldsOf(const RecordedRequest& request) {
    if (request.header("Content-Type").startsWith("multipart/form-data"))
        return TokenDevice::formParts(request);
    Fields fields;
    if (request.body.isEmpty())
        return fields;
    for (const QByteArray& pair : request.body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        auto decoded = [](QByteArray text) {
            return QByteArray::fromPercentEncoding(text.replace('+', ' '));
        };
        fields.append({decoded(pair.left(equals < 0 ? pair.size() : equals)),
                       equals < 0 ? QByteArray() : decoded(pair.mid(equals + 1))});
    }
    return fields;
}

inline QByteArray field(const Fields& fields, const QByteArray& name) {
    for (const auto& [key, value] : fields) {
        if (key == name)
            return value;
    }
    return {};
}

// The value of the cookie `name` the request carries, or nothing.
inline QByteArray cookie(const RecordedRequest& request, const QByteArray& name) {
    for (QByteArray pair : request.header("Cookie").split(';')) {
        pair = pair.trimmed();
        if (pair.startsWith(name + "="))
            return pair.mid(name.size() + 1);
    }
    return {};
}

// A value derived from a secret and a session, as a device's token is.
inline QByteArray derived(const QByteArray& secret, const QByteArray& session) {
    return QCryptographicHash::hash(secret + ":" + session, QCryptographicHash::Sha1).toHex();
}

} // namespace SuccessorForms
} // namespace cfgvault::test

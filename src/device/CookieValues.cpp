#include "device/CookieValues.h"

#include <curl/curl.h>

namespace cfgvault {

namespace {

constexpr int FieldsBeforeValue = 6;

// The position past the sixth tab of a line, or -1 when it has fewer.
qsizetype valueStart(const QByteArray& line) {
    qsizetype at = 0;
    for (int field = 0; field < FieldsBeforeValue; ++field) {
        const qsizetype tab = line.indexOf('\t', at);
        if (tab < 0)
            return -1;
        at = tab + 1;
    }
    return at;
}

} // namespace

QList<QByteArray> cookieValues(const curl_slist* lines) {
    QList<QByteArray> values;
    for (const curl_slist* line = lines; line; line = line->next) {
        const QByteArray text(line->data);
        const qsizetype start = valueStart(text);
        if (start >= 0)
            values.append(text.mid(start));
    }
    return values;
}

} // namespace cfgvault

#pragma once

#include <QByteArray>
#include <QList>

struct curl_slist;

namespace cfgvault {

// The values of the cookies in libcurl's cookie list (CURLINFO_COOKIELIST), in
// its order: one per line that holds a whole cookie. Each line is a cookie in
// Netscape form, seven tab-separated fields: domain, flag, path, secure, expiry,
// name and value. The value is the last field, all of the line after its sixth
// tab; libcurl takes no cookie with a tab inside a field. Empty values included.
QList<QByteArray> cookieValues(const curl_slist* lines);

} // namespace cfgvault

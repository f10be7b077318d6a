#include "platform/UrlCredentials.h"

#include <QUrl>

#include <algorithm>

namespace cfgvault {

namespace {

const QString Hidden = QStringLiteral("***");

// Where the user part of "scheme://user[:password]@host/..." lies: from after
// "://" to the last "@" before the path, so that a password holding an
// unencoded "@" is still found whole. A URL without "://" (scp's
// "user@host:path") has no password to find. A server's address (a proxy's)
// has no path, so its password may hold an unencoded "/" too, and text
// without a scheme is read as one, so that a password typed without one
// still never shows.
struct UserPart {
    qsizetype begin = -1; // first character of the user name
    qsizetype at = -1;    // the "@" that ends the user part
    qsizetype colon = -1; // the ":" before the password, or -1

    bool found() const { return at >= 0; }
};

UserPart userPartOf(const QString& url, UrlShape shape) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0 && shape == UrlShape::WithPath)
        return {};
    UserPart part;
    part.begin = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = shape == UrlShape::WithPath ? url.indexOf(QLatin1Char('/'), part.begin) : -1;
    if (end < 0)
        end = url.size();
    part.at = url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (part.at < part.begin)
        return {};
    const qsizetype colon = url.indexOf(QLatin1Char(':'), part.begin);
    part.colon = colon >= 0 && colon < part.at ? colon : -1;
    return part;
}

} // namespace

QString urlWithoutPassword(const QString& url, UrlShape shape) {
    const UserPart part = userPartOf(url, shape);
    if (!part.found() || part.colon < 0)
        return url;
    return url.left(part.colon) + url.mid(part.at);
}

QString urlWithoutCredentials(const QString& url) {
    const UserPart part = userPartOf(url, UrlShape::WithPath);
    if (!part.found())
        return url;
    return url.left(part.begin) + url.mid(part.at + 1);
}

QString urlWithStoredPassword(const QString& typed, const QString& stored, UrlShape shape) {
    const UserPart typedPart = userPartOf(typed, shape);
    const QString password = urlPassword(stored, shape);
    if (!typedPart.found() || typedPart.colon >= 0 || password.isEmpty())
        return typed;
    const UserPart storedPart = userPartOf(stored, shape);
    const QString typedUser = typed.mid(typedPart.begin, typedPart.at - typedPart.begin);
    const QString storedUser = stored.mid(storedPart.begin, storedPart.colon - storedPart.begin);
    if (typedUser != storedUser)
        return typed;
    return urlWithPassword(typed, password, shape);
}

QString urlWithPassword(const QString& url, const QString& password, UrlShape shape) {
    const UserPart part = userPartOf(url, shape);
    if (!part.found() || part.colon >= 0 || password.isEmpty())
        return url;
    return url.left(part.at) + QLatin1Char(':') + password + url.mid(part.at);
}

QString urlPassword(const QString& url, UrlShape shape) {
    const UserPart part = userPartOf(url, shape);
    if (!part.found() || part.colon < 0)
        return {};
    return url.mid(part.colon + 1, part.at - part.colon - 1);
}

QString withoutSecrets(QString text, const QString& url, const QList<QByteArray>& secrets) {
    QStringList hidden;
    if (const QString typed = urlPassword(url); !typed.isEmpty()) {
        hidden << typed << QUrl::fromPercentEncoding(typed.toUtf8())
               << QString::fromUtf8(QUrl::toPercentEncoding(typed));
    }
    for (const QByteArray& secret : secrets) {
        if (!secret.isEmpty())
            hidden << QString::fromUtf8(secret);
    }
    // The longest first: a shorter form inside a longer one would leave the
    // rest of the longer one behind.
    std::sort(hidden.begin(), hidden.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : hidden) {
        if (!secret.isEmpty())
            text.replace(secret, Hidden);
    }
    return text;
}

} // namespace cfgvault

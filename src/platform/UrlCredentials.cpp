#include "platform/UrlCredentials.h"

#include <QUrl>

#include <algorithm>

namespace cfgvault {

namespace {

const QString Hidden = QStringLiteral("***");

// Where the user part of "scheme://user[:password]@host/..." lies: from after
// "://" to the last "@" before the path, so that a password holding an
// unencoded "@" is still found whole. A URL without "://" (scp's
// "user@host:path") has no password to find.
struct UserPart {
    qsizetype begin = -1; // first character of the user name
    qsizetype at = -1;    // the "@" that ends the user part
    qsizetype colon = -1; // the ":" before the password, or -1

    bool found() const { return at >= 0; }
};

UserPart userPartOf(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return {};
    UserPart part;
    part.begin = scheme + 3;
    qsizetype end = url.indexOf(QLatin1Char('/'), part.begin);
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

QString urlWithoutPassword(const QString& url) {
    const UserPart part = userPartOf(url);
    if (!part.found() || part.colon < 0)
        return url;
    return url.left(part.colon) + url.mid(part.at);
}

QString urlWithoutCredentials(const QString& url) {
    const UserPart part = userPartOf(url);
    if (!part.found())
        return url;
    return url.left(part.begin) + url.mid(part.at + 1);
}

QString urlWithStoredPassword(const QString& typed, const QString& stored) {
    const UserPart typedPart = userPartOf(typed);
    const QString password = urlPassword(stored);
    if (!typedPart.found() || typedPart.colon >= 0 || password.isEmpty())
        return typed;
    const UserPart storedPart = userPartOf(stored);
    const QString typedUser = typed.mid(typedPart.begin, typedPart.at - typedPart.begin);
    const QString storedUser = stored.mid(storedPart.begin, storedPart.colon - storedPart.begin);
    if (typedUser != storedUser)
        return typed;
    return typed.left(typedPart.at) + QLatin1Char(':') + password + typed.mid(typedPart.at);
}

QString urlPassword(const QString& url) {
    const UserPart part = userPartOf(url);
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

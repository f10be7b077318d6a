#include "model/ProxySetting.h"

#include <QUrl>

namespace cfgvault {

namespace {

// Where the user part of a URL is: from after "scheme://" to the last "@"
// before the host; a password with an unencoded "@" or "/" in it is still
// found whole. Nothing when the text has no "@".
struct UserPart {
    qsizetype begin = -1; // first character of the user name
    qsizetype at = -1;    // the "@" that ends the user part
    qsizetype colon = -1; // the ":" before the password, or -1
};

UserPart userPartOf(const QString& text) {
    UserPart part;
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    part.begin = scheme < 0 ? 0 : scheme + 3;
    part.at = text.lastIndexOf(QLatin1Char('@'));
    if (part.at < part.begin)
        return {};
    const qsizetype colon = text.indexOf(QLatin1Char(':'), part.begin);
    part.colon = colon >= 0 && colon < part.at ? colon : -1;
    return part;
}

} // namespace

QStringList ProxySetting::schemes() {
    return {QStringLiteral("http"),    QStringLiteral("https"),  QStringLiteral("socks4"),
            QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
}

std::optional<ProxySetting> ProxySetting::parse(const QString& text) {
    ProxySetting setting;
    if (text == SystemWord)
        return setting;
    if (text == NoneWord) {
        setting.m_route = Route::Direct;
        return setting;
    }
    const QUrl url(text, QUrl::StrictMode);
    const bool onlyServer = url.path().isEmpty() || url.path() == QLatin1String("/");
    if (!url.isValid() || !schemes().contains(url.scheme()) || url.host().isEmpty() ||
        !onlyServer || url.hasQuery() || url.hasFragment() ||
        !text.startsWith(url.scheme() + QLatin1String("://"), Qt::CaseInsensitive))
        return std::nullopt;
    setting.m_route = Route::Through;
    setting.m_url = text;
    return setting;
}

ProxySetting ProxySetting::fromStored(const QString& stored) {
    return parse(stored).value_or(ProxySetting());
}

QString ProxySetting::shown(const QString& text) {
    const UserPart part = userPartOf(text);
    if (part.colon < 0)
        return text;
    return text.left(part.colon) + text.mid(part.at);
}

QString ProxySetting::password(const QString& text) {
    const UserPart part = userPartOf(text);
    return part.colon < 0 ? QString() : text.mid(part.colon + 1, part.at - part.colon - 1);
}

QString ProxySetting::withStoredPassword(const QString& typed, const QString& stored) {
    const UserPart typedPart = userPartOf(typed);
    if (typedPart.at < 0 || typedPart.colon >= 0 || password(stored).isEmpty())
        return typed;
    const UserPart storedPart = userPartOf(stored);
    const QString typedUser = typed.mid(typedPart.begin, typedPart.at - typedPart.begin);
    const QString storedUser = stored.mid(storedPart.begin, storedPart.colon - storedPart.begin);
    if (typedUser != storedUser)
        return typed;
    return withPassword(typed, password(stored));
}

QString ProxySetting::withPassword(const QString& text, const QString& password) {
    const UserPart part = userPartOf(text);
    if (part.at < 0 || part.colon >= 0 || password.isEmpty())
        return text;
    return text.left(part.at) + QLatin1Char(':') + password + text.mid(part.at);
}

} // namespace cfgvault

/*
 * Turns the proxy setting's text into a route, and handles the password in its URL through the
 * shared URL helpers. Those calls all pass UrlShape::ServerOnly, so showing, reading and replacing
 * a password treat the text alike.
 */
#include "model/ProxySetting.h"

#include "platform/UrlCredentials.h"

#include <QUrl>

namespace cfgvault {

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
    // The text is kept as typed, not as QUrl would rewrite it.
    setting.m_url = text;
    return setting;
}

ProxySetting ProxySetting::fromStored(const QString& stored) {
    return parse(stored).value_or(ProxySetting());
}

QString ProxySetting::shown(const QString& text) {
    return urlWithoutPassword(text, UrlShape::ServerOnly);
}

QString ProxySetting::password(const QString& text) {
    return urlPassword(text, UrlShape::ServerOnly);
}

QString ProxySetting::withStoredPassword(const QString& typed, const QString& stored) {
    return urlWithStoredPassword(typed, stored, UrlShape::ServerOnly);
}

QString ProxySetting::withPassword(const QString& text, const QString& password) {
    return urlWithPassword(text, password, UrlShape::ServerOnly);
}

} // namespace cfgvault

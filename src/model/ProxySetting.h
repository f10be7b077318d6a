#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace cfgvault {

// How requests reach the devices: "system" follows the proxy variables of the
// environment (http_proxy, https_proxy, all_proxy, no_proxy), "none" goes
// direct whatever they say, and a URL names the proxy that every request goes
// through. A URL may carry the proxy's user and password; the password never
// shows (shown).
class ProxySetting {
public:
    enum class Route { System, Direct, Through };

    static inline const QString SystemWord = QStringLiteral("system");
    static inline const QString NoneWord = QStringLiteral("none");

    // The proxy kinds a URL may name, as libcurl knows them.
    static QStringList schemes();

    // The setting a text stands for: one of the two words exactly, or a URL of
    // one of the schemes with a host, an optional port and nothing after them.
    static std::optional<ProxySetting> parse(const QString& text);
    // The setting as stored; a text that is none of the allowed forms (edited by
    // hand, say) follows the environment, as a missing one does.
    static ProxySetting fromStored(const QString& stored);

    // `text` with the password of a URL in it left out ("http://user@host:3128"),
    // whether or not the text is an allowed value: what may be shown or logged.
    static QString shown(const QString& text);
    // The password a text holds in the user part of a URL, as typed (still
    // percent-encoded); empty when none.
    static QString password(const QString& text);
    // What to store when `typed` names a user but no password: the stored text's
    // password put back, when the stored text is that same user's URL. The
    // window shows the setting without its password, so an edit of the rest
    // must not lose it.
    static QString withStoredPassword(const QString& typed, const QString& stored);
    // `text`, a URL with a user and no password, with `password` put in; any
    // other text as it is.
    static QString withPassword(const QString& text, const QString& password);

    Route route() const { return m_route; }
    // Through: the proxy's URL, user and password included.
    const QString& url() const { return m_url; }

private:
    Route m_route = Route::System;
    QString m_url;
};

} // namespace cfgvault

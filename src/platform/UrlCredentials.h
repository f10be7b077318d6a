#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace cfgvault {

// A URL's user part ("https://user:password@host/...") holds a credential
// where a user put one in: what a person sees of the URL, in a list, a log
// line or a message, never holds it.

// A repository's URL has a path after its server; a proxy's names a server
// alone (see userPartOf for what that changes).
enum class UrlShape { WithPath, ServerOnly };

// The URL without the password of its user part; the user stays.
QString urlWithoutPassword(const QString& url, UrlShape shape = UrlShape::WithPath);

// The URL without its user part at all: how a keyring's item names it.
QString urlWithoutCredentials(const QString& url);

// What a field that shows urlWithoutPassword() stores when edited: the typed
// URL, given back the stored password where it names the stored user and
// types no password of its own.
QString urlWithStoredPassword(const QString& typed, const QString& stored,
                              UrlShape shape = UrlShape::WithPath);

// The URL, with a user and no password, given `password`; any other as it is.
QString urlWithPassword(const QString& url, const QString& password,
                        UrlShape shape = UrlShape::WithPath);

// The password in the URL's user part as typed (percent-encoded or not);
// empty when it has none.
QString urlPassword(const QString& url, UrlShape shape = UrlShape::WithPath);

// `text` with the URL's password, as typed and decoded, and every one of
// `secrets` replaced by "***": for a library's error, which may quote the URL
// or what it sent.
QString withoutSecrets(QString text, const QString& url, const QList<QByteArray>& secrets = {});

} // namespace cfgvault

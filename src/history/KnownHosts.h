#pragma once

#include <QByteArray>
#include <QString>

namespace cfgvault {

// What the user's known_hosts file says of an ssh server's key: the history
// goes to an ssh remote only when OpenSSH itself would accept the server,
// since the agent's or the key file's signature goes to it.
enum class HostKeyVerdict {
    Known,   // a line for the host holds this very key
    Unknown, // no line names the host: the user never connected to it
    Changed, // lines name the host, none with this key
    Revoked, // the key is marked @revoked
};

// Reads OpenSSH's known_hosts format (`text`): plain and hashed ("|1|salt|hash")
// host names, "[host]:port" for a port other than 22, patterns with "*" and
// "?", and negated ones ("!host"); certificate authorities are not taken.
// `rawKey` is the key's wire form, as the base64 field holds it.
HostKeyVerdict checkKnownHost(const QByteArray& text, const QString& host, int port,
                              const QByteArray& rawKey);

} // namespace cfgvault

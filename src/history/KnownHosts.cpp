/*
 * Decides whether a server's key matches the text of a known_hosts file. The host and port become
 * the one name a line must carry, each line's name field is tested against it, and the key is
 * compared with the decoded base64 field. A revoked key ends the search at once, while other
 * matches and mismatches are only noted, so the remaining verdicts wait for the last line.
 */
#include "history/KnownHosts.h"

#include <QList>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace cfgvault {

namespace {

// The name a line must carry: "host", or "[host]:port" off the standard port.
QByteArray lookedUpName(const QString& host, int port) {
    const QByteArray name = host.toLower().toUtf8();
    // Host FW1.lan gives fw1.lan on port 22 or when the port is 0 or less, and [fw1.lan]:2222 on
    // port 2222.
    return port == 22 || port <= 0 ? name : "[" + name + "]:" + QByteArray::number(port);
}

bool matchesHashed(const QByteArray& pattern, const QByteArray& name) {
    const QList<QByteArray> parts = pattern.split('|'); // "", "1", salt, hash
    if (parts.size() != 4 || parts[1] != "1")
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2]);
    // The hash field is an HMAC-SHA1 of the whole looked-up name, keyed with the salt, so a hashed
    // entry matches one exact name, brackets and port included, and takes no wildcards.
    return QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1) ==
           QByteArray::fromBase64(parts[3]);
}

bool matchesPattern(const QByteArray& pattern, const QByteArray& name) {
    if (pattern.startsWith("|"))
        return matchesHashed(pattern, name);
    // OpenSSH's patterns: "*" any run of characters, "?" one, "/" nothing special.
    QString expression;
    for (const QChar c : QString::fromUtf8(pattern.toLower())) {
        if (c == QLatin1Char('*'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(expression))
        .match(QString::fromUtf8(name))
        .hasMatch();
}

// Whether the comma-separated patterns name the host: a negated pattern that
// matches excludes it whatever the others say.
bool namesHost(const QByteArray& patterns, const QByteArray& name) {
    bool named = false;
    // A plain match must not return early: in "fw*,!fw1" the name fw1 matches the first pattern
    // and is excluded only by the second.
    for (const QByteArray& pattern : patterns.split(',')) {
        if (pattern.startsWith('!')) {
            if (matchesPattern(pattern.mid(1), name))
                return false;
        } else if (matchesPattern(pattern, name)) {
            named = true;
        }
    }
    return named;
}

} // namespace

HostKeyVerdict checkKnownHost(const QByteArray& text, const QString& host, int port,
                              const QByteArray& rawKey) {
    const QByteArray name = lookedUpName(host, port);
    bool named = false;
    bool known = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QList<QByteArray> fields = line.simplified().split(' ');
        QByteArray marker;
        if (fields.first().startsWith('@'))
            marker = fields.takeFirst();
        if (fields.size() < 3 || marker == "@cert-authority" || !namesHost(fields[0], name))
            continue;
        const bool sameKey = QByteArray::fromBase64(fields[2]) == rawKey;
        if (marker == "@revoked") {
            if (sameKey)
                return HostKeyVerdict::Revoked;
            continue;
        }
        named = true;
        // The match is kept rather than returned, since a @revoked line for the same key may still
        // follow.
        known = known || sameKey;
    }
    if (known)
        return HostKeyVerdict::Known;
    return named ? HostKeyVerdict::Changed : HostKeyVerdict::Unknown;
}

} // namespace cfgvault

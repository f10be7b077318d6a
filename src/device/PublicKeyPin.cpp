/*
 * Turns a certificate's key into a "sha256//" pin, and a pin into the hex fingerprint people
 * compare and back. A pin is read through digestOf(), which accepts nothing but base64 of exactly
 * 32 bytes, and written through pinOfDigest(). Input that does not fit gives an empty string or
 * nothing.
 */
#include "device/PublicKeyPin.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include <openssl/x509.h>

namespace cfgvault::PublicKeyPin {

namespace {

const QLatin1String Prefix("sha256//");
constexpr qsizetype DigestBytes = 32;

std::optional<QByteArray> digestOf(const QString& pin) {
    if (!pin.startsWith(Prefix))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(pin.mid(Prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != DigestBytes)
        return std::nullopt;
    return decoded.decoded;
}

QString pinOfDigest(const QByteArray& digest) {
    return Prefix + QString::fromLatin1(digest.toBase64());
}

} // namespace

QString of(X509* certificate) {
    X509_PUBKEY* key = certificate ? X509_get_X509_PUBKEY(certificate) : nullptr;
    // With a null `der`, OpenSSL allocates the buffer itself, so it is freed here once the hash
    // has read it; `key` still belongs to the certificate and is not freed.
    unsigned char* der = nullptr;
    const int length = key ? i2d_X509_PUBKEY(key, &der) : -1;
    if (length <= 0)
        return {};
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(der, length), QCryptographicHash::Sha256);
    OPENSSL_free(der);
    return pinOfDigest(digest);
}

QString fingerprint(const QString& pin) {
    const std::optional<QByteArray> digest = digestOf(pin);
    return digest ? QString::fromLatin1(digest->toHex(':').toUpper()) : QString();
}

std::optional<QString> fromFingerprint(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(Prefix, Qt::CaseInsensitive)) {
        // The prefix may be typed in any case but is rewritten as digestOf() expects it; the
        // base64 after it is case-sensitive and stays as typed.
        const QString pin = Prefix + trimmed.mid(Prefix.size());
        return digestOf(pin) ? std::optional(pin) : std::nullopt;
    }
    QString hex = trimmed;
    hex.remove(QLatin1Char(':'));
    if (hex.size() != DigestBytes * 2)
        return std::nullopt;
    for (QChar c : hex) {
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return std::nullopt;
    }
    return pinOfDigest(QByteArray::fromHex(hex.toLatin1()));
}

} // namespace cfgvault::PublicKeyPin

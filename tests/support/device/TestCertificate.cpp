/*
 * Makes P-256 test certificates and describes their public keys. The four factories differ only in
 * the arguments they give make(), which fills in the fields, picks the signer and signs. Pins and
 * fingerprints both start from spkiDigest(), so they are two spellings of one hash.
 */
#include "support/device/TestCertificate.h"

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace cfgvault::test {

// The last copy to go frees both objects. A half-filled Parts is released too when make() throws,
// as the OpenSSL free functions accept null.
struct TestCertificate::Parts {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    ~Parts() {
        EVP_PKEY_free(key);
        X509_free(certificate);
    }
};

namespace {

// `value` uses OpenSSL's configuration syntax, such as "critical,CA:TRUE". X509_add_ext stores a
// copy of the extension, which is why the local one is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1)
        throw std::runtime_error("cannot add a certificate extension");
    X509_EXTENSION_free(extension);
}

// The hash covers the encoded public key and not the whole certificate, so two certificates with
// the same key give the same digest. With `der` null, OpenSSL allocates the buffer, and the caller
// has to free it.
QByteArray spkiDigest(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    if (length <= 0)
        throw std::runtime_error("cannot encode the public key");
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(der, length), QCryptographicHash::Sha256);
    OPENSSL_free(der);
    return digest;
}

} // namespace

TestCertificate TestCertificate::make(const char* commonName, const TestCertificate* issuer,
                                      bool isAuthority, bool weakSignature, bool altName) {
    // The first certificate gets serial 101 and later ones count up, so certificates from one
    // authority differ in serial within a process.
    static long serial = 100;
    auto parts = std::make_shared<Parts>();
    // Elliptic-curve keys: made in an instant, and any TLS version but the
    // legacy server's RSA key exchange takes them.
    parts->key = EVP_EC_gen("P-256");
    parts->certificate = X509_new();
    X509* certificate = parts->certificate;
    if (!parts->key || !certificate)
        throw std::runtime_error("cannot make a test key");
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
    X509_set_pubkey(certificate, parts->key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate signs itself. Its subject name must therefore be set
    // before this point, as it is copied as the issuer name.
    X509* signer = issuer ? issuer->certificate() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    // An authority gets no subjectAltName, whatever `altName` says; a plain certificate gets one
    // unless `altName` is false.
    if (isAuthority) {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else if (altName) {
        addExtension(certificate, signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // Nothing may change after this, since the signature covers the names, dates, key and
    // extensions.
    if (X509_sign(certificate, issuer ? issuer->key() : parts->key,
                  weakSignature ? EVP_sha1() : EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign the test certificate");
    return TestCertificate(std::move(parts));
}

TestCertificate TestCertificate::selfSigned() {
    return make("127.0.0.1", nullptr, false);
}

TestCertificate TestCertificate::authority() {
    return make("cfgvault test authority", nullptr, true);
}

TestCertificate TestCertificate::issuedBy(const TestCertificate& authority, bool weakSignature) {
    return make("127.0.0.1", &authority, false, weakSignature);
}

TestCertificate TestCertificate::issuedByCommonNameOnly(const TestCertificate& authority) {
    return make("127.0.0.1", &authority, false, false, false);
}

EVP_PKEY* TestCertificate::key() const {
    return m_parts->key;
}

X509* TestCertificate::certificate() const {
    return m_parts->certificate;
}

QString TestCertificate::pin() const {
    return pinOf(m_parts->certificate);
}

QString TestCertificate::pinOf(X509* certificate) {
    return QStringLiteral("sha256//") + QString::fromLatin1(spkiDigest(certificate).toBase64());
}

// Bytes 0x0a 0xff, for example, read "0A:FF".
QString TestCertificate::fingerprint() const {
    return QString::fromLatin1(spkiDigest(m_parts->certificate).toHex(':').toUpper());
}

// Skips the 8 characters of "sha256//" and decodes the rest, so fingerprintOf(pin()) equals
// fingerprint(). The prefix itself is not checked.
QString TestCertificate::fingerprintOf(const QString& pin) {
    return QString::fromLatin1(QByteArray::fromBase64(pin.mid(8).toLatin1()).toHex(':').toUpper());
}

QByteArray TestCertificate::pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_parts->certificate);
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text is copied before BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray text(data, length);
    BIO_free(bio);
    return text;
}

} // namespace cfgvault::test

#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace cfgvault::test {

// A key and its certificate for the test device server, made at test time: a
// new self-signed one (another device, or the same device with a new key), an
// authority, or a certificate for 127.0.0.1 that an authority issued. Copies
// share the same key and certificate.
class TestCertificate {
public:
    static TestCertificate selfSigned();
    static TestCertificate authority();
    // `weakSignature`: signed with SHA-1, which no trust store should vouch for.
    static TestCertificate issuedBy(const TestCertificate& authority, bool weakSignature = false);
    // For 127.0.0.1 by its common name alone, without a subjectAltName, as
    // certificates were made before browsers required one.
    static TestCertificate issuedByCommonNameOnly(const TestCertificate& authority);

    EVP_PKEY* key() const;
    X509* certificate() const;

    // The key as libcurl pins it: "sha256//" and the base64 SHA-256 of the
    // SubjectPublicKeyInfo.
    QString pin() const;
    // The same SHA-256 in colon-separated uppercase hex.
    QString fingerprint() const;
    // The certificate in PEM, as a CA bundle holds it.
    QByteArray pem() const;

    static QString pinOf(X509* certificate);
    // The colon-separated hex of a pin.
    static QString fingerprintOf(const QString& pin);

private:
    struct Parts;
    explicit TestCertificate(std::shared_ptr<Parts> parts) : m_parts(std::move(parts)) {}
    static TestCertificate make(const char* commonName, const TestCertificate* issuer,
                                bool isAuthority, bool weakSignature = false, bool altName = true);

    std::shared_ptr<Parts> m_parts;
};

} // namespace cfgvault::test

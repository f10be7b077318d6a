#pragma once

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace cfgvault::test {

// An RSA key and a self-signed certificate for 127.0.0.1, made at test time
// once per process (the device's certificate is never verified by the client).
class SelfSignedCertificate {
public:
    static const SelfSignedCertificate& instance();

    EVP_PKEY* key() const { return m_key; }
    X509* certificate() const { return m_certificate; }

private:
    SelfSignedCertificate();

    EVP_PKEY* m_key = nullptr;
    X509* m_certificate = nullptr;
};

} // namespace cfgvault::test

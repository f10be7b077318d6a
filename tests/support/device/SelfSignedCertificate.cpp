/*
 * Builds one RSA key and a certificate signed with that same key on the first call to instance(),
 * then hands out the same pair on later calls.
 */
#include "support/device/SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace cfgvault::test {

const SelfSignedCertificate& SelfSignedCertificate::instance() {
    // The language runs this initialisation once even with several threads; if the constructor
    // throws, the next call tries again.
    static const SelfSignedCertificate made;
    return made;
}

SelfSignedCertificate::SelfSignedCertificate() {
    // RSA, so that the legacy server can offer the plain RSA key exchange of old appliances.
    m_key = EVP_RSA_gen(2048);
    m_certificate = X509_new();
    if (!m_key || !m_certificate)
        throw std::runtime_error("cannot make a test key");
    // X.509 counts versions from zero, so 2 means v3.
    X509_set_version(m_certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(m_certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(m_certificate), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(m_certificate), 7 * 24 * 3600);
    X509_set_pubkey(m_certificate, m_key);
    X509_NAME* name = X509_get_subject_name(m_certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name. Signing comes last because the signature covers the
    // fields set above.
    X509_set_issuer_name(m_certificate, name);
    if (X509_sign(m_certificate, m_key, EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign the test certificate");
}

} // namespace cfgvault::test

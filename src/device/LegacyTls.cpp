#include "device/LegacyTls.h"

#include "device/PublicKeyPin.h"

#include <QByteArray>

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace cfgvault::LegacyTls {

namespace {

// OpenSSL 3 refuses TLS 1.0 and the old ciphers below security level 1;
// appliances of the field speak nothing newer.
const char* const CipherList = "DEFAULT:@SECLEVEL=0";

// The strength a chain needs before the trust store may vouch for a key: the
// system's default level, not the level 0 the handshake runs at for old
// appliances, so a weak signature or short key in a chain cannot re-pin a host.
constexpr int TrustStoreAuthLevel = 2;

// Called for the server's certificate chain in every handshake, whether or not
// it is to be verified: records the key, then verifies as OpenSSL would have.
// Unverified handshakes ignore the verdict.
int recordPresentedKey(X509_STORE_CTX* store, void* presented) {
    *static_cast<QString*>(presented) = PublicKeyPin::of(X509_STORE_CTX_get0_cert(store));
    X509_VERIFY_PARAM_set_auth_level(X509_STORE_CTX_get0_param(store), TrustStoreAuthLevel);
    return X509_verify_cert(store);
}

// The last word on the TLS context: security level 0 as the cipher list asks,
// and old servers that predate secure renegotiation (RFC 5746) are still
// allowed, which OpenSSL 3 no longer does by default.
CURLcode adjustTlsContext(CURL*, void* context, void* presented) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_options(ctx, SSL_OP_LEGACY_SERVER_CONNECT);
    SSL_CTX_set_cert_verify_callback(ctx, recordPresentedKey, presented);
    return CURLE_OK;
}

} // namespace

void apply(CURL* handle, QString* presented) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_0));
    curl_easy_setopt(handle, CURLOPT_SSL_CIPHER_LIST, CipherList);
    curl_easy_setopt(handle, CURLOPT_SSL_SESSIONID_CACHE, 0L); // every attempt a full handshake
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, adjustTlsContext);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, presented);
}

void verifyAgainstTrustStore(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray bundle = qgetenv("CURL_CA_BUNDLE");
    if (!bundle.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundle.constData());
}

} // namespace cfgvault::LegacyTls

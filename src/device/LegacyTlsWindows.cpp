#include "device/LegacyTls.h"

namespace cfgvault::LegacyTls {

// libcurl speaks TLS through Windows' Schannel here, which neither tells the
// key of each handshake (there is no OpenSSL context to watch it in) nor
// speaks the TLS 1.0 that current Windows turned off. Until the program
// carries an OpenSSL build, an HTTPS device must present a certificate that
// Windows' trust store vouches for and that names it; a pinned key is still
// checked on top (CURLOPT_PINNEDPUBLICKEY). `presented` stays empty, so no
// key is pinned at first sight.
void apply(CURL* handle, QString*) {
    verifyAgainstTrustStore(handle);
}

void verifyAgainstTrustStore(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

} // namespace cfgvault::LegacyTls

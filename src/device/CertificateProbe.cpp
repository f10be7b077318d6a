#include "device/CertificateProbe.h"

#include "device/DeviceCookies.h"
#include "device/LegacyTls.h"

#include <curl/curl.h>

namespace cfgvault {

CertificateProbe::Result CertificateProbe::fetch(const QString& hostCell, bool verify,
                                                 DeviceTimeouts timeouts) {
    Result result;
    if (hostCell.isEmpty() || hostCell.startsWith(QLatin1Char('/'))) {
        result.failure = QStringLiteral("No host name or address is given.");
        return result;
    }
    DeviceCookies::share(); // sets libcurl up, before any other call
    CURL* h = curl_easy_init();
    if (!h) {
        result.failure = QStringLiteral("The HTTP client cannot be initialised.");
        return result;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QString presented;
    const QByteArray url = (QStringLiteral("https://") + hostCell + QLatin1Char('/')).toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connect.count()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    LegacyTls::apply(h, &presented);
    if (verify)
        LegacyTls::verifyAgainstTrustStore(h);
    const CURLcode code = curl_easy_perform(h);
    curl_easy_cleanup(h);
    if (code == CURLE_OK) {
        result.pin = presented;
        result.verified = verify;
    } else if (!verify || presented.isEmpty()) {
        result.failure =
            QString::fromUtf8(curl_easy_strerror(code)) +
            (errorBuffer[0] ? QStringLiteral(": ") + QString::fromUtf8(errorBuffer) : QString()) +
            QLatin1Char('.');
    } else {
        result.pin = presented; // seen, but not vouched for by the trust store
    }
    return result;
}

} // namespace cfgvault

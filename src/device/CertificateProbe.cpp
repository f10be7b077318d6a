#include "device/CertificateProbe.h"

#include "device/DeviceCookies.h"
#include "device/LegacyTls.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace cfgvault {

namespace {

// The name or address of a Host field, without ":port" and IPv6 brackets.
QString nameOf(const QString& hostCell) {
    if (hostCell.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostCell.indexOf(QLatin1Char(']'));
        return close < 0 ? hostCell.mid(1) : hostCell.mid(1, close - 1);
    }
    const qsizetype colon = hostCell.indexOf(QLatin1Char(':'));
    if (colon < 0 || hostCell.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return hostCell; // no port, or a bare IPv6 address
    return hostCell.left(colon);
}

// Whether the certificate names the host in its subjectAltName. A common
// name alone does not do: browsers stopped taking it long ago, and a
// certificate an authority issued for some other purpose may carry any.
bool altNameMatches(X509* certificate, const QString& name) {
    const QByteArray text = name.toUtf8();
    const int asAddress = X509_check_ip_asc(certificate, text.constData(), 0);
    if (asAddress >= 0) // the name is an address: only an IP entry matches
        return asAddress == 1;
    return X509_check_host(certificate, text.constData(), size_t(text.size()),
                           X509_CHECK_FLAG_NEVER_CHECK_SUBJECT, nullptr) == 1;
}

QString issuerOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    X509_NAME_print_ex(bio, X509_get_issuer_name(certificate), 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    const QString issuer = QString::fromUtf8(data, qsizetype(length));
    BIO_free(bio);
    return issuer;
}

// The server's own certificate, as libcurl collected it in the handshake
// (CURLOPT_CERTINFO); the caller frees it.
X509* serverCertificate(CURL* h) {
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CERTINFO, &chain) != CURLE_OK || !chain ||
        chain->num_of_certs < 1)
        return nullptr;
    static const char pemField[] = "Cert:";
    for (curl_slist* field = chain->certinfo[0]; field; field = field->next) {
        if (qstrncmp(field->data, pemField, sizeof pemField - 1) != 0)
            continue;
        BIO* bio = BIO_new_mem_buf(field->data + sizeof pemField - 1, -1);
        X509* certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        return certificate;
    }
    return nullptr;
}

// Looks at the certificate of the connection `h` verified.
void checkVerified(CURL* h, const QString& hostCell, CertificateProbe::Result& result) {
    X509* certificate = serverCertificate(h);
    if (!certificate)
        return;
    const QString name = nameOf(hostCell);
    if (altNameMatches(certificate, name)) {
        result.verified = true;
        result.verifiedName = name;
        result.issuer = issuerOf(certificate);
    }
    X509_free(certificate);
}

} // namespace

CertificateProbe::Result CertificateProbe::fetch(const QString& hostCell, bool verify,
                                                 DeviceTimeouts timeouts,
                                                 const DeviceProxy& proxy) {
    Result result;
    if (hostCell.isEmpty() || hostCell.startsWith(QLatin1Char('/'))) {
        result.failure = QStringLiteral("No host name or address is given.");
        return result;
    }
    DeviceCookies::setUpClient(); // before any other call of libcurl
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
    proxy.applyTo(h);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connect.count()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    LegacyTls::apply(h, &presented);
    if (verify) {
        LegacyTls::verifyAgainstTrustStore(h);
        curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
    }
    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) {
        result.pin = presented;
        if (verify)
            checkVerified(h, hostCell, result);
    } else if (!verify || presented.isEmpty()) {
        // libcurl's detail, unless it should ever echo the proxy's password.
        const QByteArray detail(errorBuffer);
        const QList<QByteArray> hidden = proxy.passwords();
        const bool reveals =
            std::any_of(hidden.cbegin(), hidden.cend(),
                        [&](const QByteArray& text) { return detail.contains(text); });
        result.failure =
            QString::fromUtf8(curl_easy_strerror(code)) +
            (detail.isEmpty() || reveals ? QString()
                                         : QStringLiteral(": ") + QString::fromUtf8(detail)) +
            QLatin1Char('.');
    } else {
        result.pin = presented; // seen, but not vouched for by the trust store
    }
    curl_easy_cleanup(h);
    return result;
}

} // namespace cfgvault

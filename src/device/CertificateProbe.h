#pragma once

#include "device/DeviceProxy.h"
#include "device/DeviceTimeouts.h"

#include <QString>

namespace cfgvault {

// A TLS handshake with a host and nothing more: no HTTP request, so no
// credential, goes out. Tells the key the host presents, and whether its
// certificate verifies against the system's trust store and names the host in
// its subjectAltName (a common name alone never vouches for a key).
class CertificateProbe {
public:
    struct Result {
        QString pin; // the presented key (PublicKeyPin); empty when no handshake completed
        bool verified = false; // asked for, and the certificate verifies
        QString verifiedName;  // verified: the host name or address it names
        QString issuer;        // verified: its issuer, as "CN=…,O=…"
        QString failure;       // why no key was seen, in the user's words
    };

    // `hostCell` as the Host field holds it: an address or name, optionally
    // ":port"; the handshake goes there by `proxy`.
    static Result fetch(const QString& hostCell, bool verify, DeviceTimeouts timeouts = {},
                        const DeviceProxy& proxy = {});
};

} // namespace cfgvault

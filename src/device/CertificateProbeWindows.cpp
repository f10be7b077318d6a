#include "device/CertificateProbe.h"

namespace cfgvault {

// The probe reads the key of a handshake from OpenSSL, which the Windows build
// does not have yet (device/LegacyTlsWindows.cpp): it tells why, and no key is
// trusted by it.
CertificateProbe::Result CertificateProbe::fetch(const QString&, bool, DeviceTimeouts,
                                                 const DeviceProxy&) {
    return Result{.pin = {},
                  .verified = false,
                  .verifiedName = {},
                  .issuer = {},
                  .failure = QStringLiteral(
                      "Reading a device's key is not available on Windows yet; the device "
                      "needs a certificate Windows trusts")};
}

} // namespace cfgvault

#pragma once

#include <QString>

#include <curl/curl.h>

namespace cfgvault {

// The TLS side of every connection to an appliance. Appliances of the field
// speak TLS 1.0 with old ciphers and carry self-signed certificates, so the
// handshake allows all of that and leaves the certificate unverified; what
// stands for the appliance's identity is its public key, which every handshake
// records, and which a pinned key (CURLOPT_PINNEDPUBLICKEY) then has to match.
namespace LegacyTls {

// Sets the handshake options on `handle`; each handshake then writes the pin
// of the key the server presents (PublicKeyPin) to `*presented`, which must
// outlive the handle's transfers.
void apply(CURL* handle, QString* presented);

// Makes `handle` verify the server's certificate against the system's trust
// store and the host's name, as a browser would. The trust store is the one
// libcurl was built with, or the file named by CURL_CA_BUNDLE, as for curl.
void verifyAgainstTrustStore(CURL* handle);

} // namespace LegacyTls

} // namespace cfgvault

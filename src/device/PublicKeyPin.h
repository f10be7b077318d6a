#pragma once

#include <QString>

#include <optional>

typedef struct x509_st X509;

namespace cfgvault {

// A certificate's public key as a host's "Pin" holds it: the SHA-256 of the
// SubjectPublicKeyInfo, base64, after "sha256//" (libcurl's pinned-key form).
// Pinning the key rather than the certificate lets an appliance renew its
// certificate over the same key without a question.
namespace PublicKeyPin {

// The pin of the certificate's public key; empty when it has none.
QString of(X509* certificate);

// The pin as people compare it: the SHA-256 in colon-separated uppercase hex
// ("AB:01:…"); empty for a text that is no pin.
QString fingerprint(const QString& pin);

// The pin of a fingerprint typed by a person: colon-separated or plain hex in
// either case, or the "sha256//" form itself. Nothing for anything else.
std::optional<QString> fromFingerprint(const QString& text);

} // namespace PublicKeyPin

} // namespace cfgvault

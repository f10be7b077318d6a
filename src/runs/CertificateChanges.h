#pragma once

#include <QString>

#include <optional>

namespace cfgvault {

// The hosts whose last attempt in this program met another key than their pin,
// so that the host editor can show both and offer to trust the new one. Kept
// for the program's life only: the next successful attempt, or a new pin,
// forgets a host. Safe to use from any thread.
class CertificateChanges {
public:
    struct Change {
        QString expected;  // the pin
        QString presented; // the key the host presented instead
    };

    // "the certificate of <Alias> changed: expected sha256//…, got sha256//…"
    static QString reason(const QString& alias, const Change& change);

    static void record(const QString& alias, const Change& change);
    static void forget(const QString& alias);
    // Aliases compare without regard to case, as the store compares them.
    static std::optional<Change> of(const QString& alias);
};

} // namespace cfgvault

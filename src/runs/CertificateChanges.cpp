/*
 * Remembers the latest key mismatch of each host in one table shared by the whole process.
 * Recording, forgetting and looking up each take the same mutex and fold the alias into the
 * table's key.
 */
#include "runs/CertificateChanges.h"

#include "store/StoreText.h"

#include <QHash>

#include <mutex>

namespace cfgvault {

namespace {

std::mutex& guard() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold guard() while they use the returned reference.
QHash<QString, CertificateChanges::Change>& changes() {
    static QHash<QString, CertificateChanges::Change> byAlias;
    return byAlias;
}

} // namespace

QString CertificateChanges::reason(const QString& alias, const Change& change) {
    // One arg call fills all three places at once, so a "%2" inside an alias stays as it is.
    return QStringLiteral("the certificate of %1 changed: expected %2, got %3")
        .arg(alias, change.expected, change.presented);
}

void CertificateChanges::record(const QString& alias, const Change& change) {
    std::lock_guard lock(guard());
    changes().insert(foldName(alias), change);
}

void CertificateChanges::forget(const QString& alias) {
    std::lock_guard lock(guard());
    changes().remove(foldName(alias));
}

std::optional<CertificateChanges::Change> CertificateChanges::of(const QString& alias) {
    std::lock_guard lock(guard());
    const auto found = changes().constFind(foldName(alias));
    if (found == changes().constEnd())
        return std::nullopt;
    // Copied out while the lock is held, so a later change to the table cannot reach the caller.
    return *found;
}

} // namespace cfgvault

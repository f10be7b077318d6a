#pragma once

#include <QDateTime>
#include <QString>

namespace cfgvault {

// What the backups of one host came to, as a monitor asks for it. Times are in
// UTC; an invalid time is one that never was.
struct HostResult {
    QDateTime lastAttempt;  // when the last backup of the host ended, good or not
    bool succeeded = false; // how that backup ended
    QString failure;        // why it failed; empty after a good one
    QDateTime lastSuccess;  // when the last good backup ended
    QDateTime lastChange;   // the run that last changed the configuration in the history
    QString version;        // the history's newest version of the configuration (a commit id)

    bool attempted() const { return lastAttempt.isValid(); }
    // Whether a good backup ended no more than `maxAgeSeconds` before `now`.
    bool goodWithin(const QDateTime& now, qint64 maxAgeSeconds) const {
        return lastSuccess.isValid() && lastSuccess.secsTo(now) <= maxAgeSeconds;
    }
};

} // namespace cfgvault

#pragma once

#include <QString>

namespace cfgvault {

// One running window per user session: an exclusive lock on the file
// "MYPROGRAM_CHECKEXIST" in the session's runtime folder. The lock is held until
// the process ends; the system releases it even when the process is killed.
class SingleInstance {
public:
    static constexpr const char* LockName = "MYPROGRAM_CHECKEXIST";

    // Takes the lock; false when another process holds it or it cannot be taken.
    // Returns at once: it never waits for the other instance.
    static bool acquire(const QString& folder);
    // The folder the program uses for the lock.
    static QString defaultFolder();
};

} // namespace cfgvault

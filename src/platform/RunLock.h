#pragma once

#include <QString>

#include <chrono>

namespace cfgvault {

// One backup or reboot run at a time for the whole user: the window's runs and
// the command line's runs post to the same hosts and write the same files, so
// each takes an exclusive lock on one file beside the store before it starts.
// The lock is an flock (LockFileEx on Windows; platform/LockFile): the system
// releases it when its holder ends, killed or not, and two descriptors of the
// same process exclude each other too.
class RunLock {
public:
    static constexpr const char* FileName = "run.lock";

    // The lock file of the user: run.lock in the configuration folder.
    static QString defaultFile();

    explicit RunLock(const QString& file = defaultFile());
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock when it is free; false at once when another holder has it.
    // Throws std::runtime_error naming the file when it cannot be opened at all.
    bool tryAcquire();
    // Takes the lock, waiting up to `wait` for its holder to let go; false when
    // it is still taken then. Same errors as tryAcquire.
    bool acquire(std::chrono::milliseconds wait);
    // Lets the lock go; a lock not held is left alone.
    void release();

    bool held() const { return m_held; }
    const QString& file() const { return m_file; }

private:
    bool attempt();

    QString m_file;
    int m_fd = -1; // the lock file, open while waiting or holding
    bool m_held = false;
};

} // namespace cfgvault

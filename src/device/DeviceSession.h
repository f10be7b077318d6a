#pragma once

#include "device/DeviceAnswer.h"
#include "device/DeviceSessionSetup.h"

#include <QString>

#include <atomic>

namespace cfgvault {

// One host's conversation with its device, in the way of its kind: each send()
// is one attempt at the backup or the reboot, whatever requests that takes,
// and answers in the same shape for every kind, so the runs retry, count,
// log, file and cancel alike. A failure's text never holds a credential, a
// cookie or a token.
class DeviceSession {
public:
    virtual ~DeviceSession() = default;

    // A flag that, once set (from any thread), aborts the attempt in progress
    // and fails every later one at once.
    virtual void setCancelFlag(const std::atomic<bool>* cancelled) = 0;
    // Where a large answer goes on arriving, in a file beside the configuration
    // it may become (DeviceTransfer::setAnswerFolder); empty keeps answers in memory.
    virtual void setAnswerFolder(const QString& folder) = 0;
    // One attempt. For a backup, an ok answer's body is the configuration.
    virtual DeviceAnswer send() = 0;
    // The address the attempts go to, as the log names it.
    virtual QString url() const = 0;
    // What the kind notes of the host after a successful attempt, for the next
    // session's setup (DeviceSessionSetup::kindState); its meaning is the
    // kind's alone. Empty: nothing to keep.
    virtual QString kindState() const { return {}; }
    // What the attempts so far learnt of an HTTPS device's key.
    virtual DeviceKeyState keyState() const = 0;
};

} // namespace cfgvault

#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace cfgvault {

class AnswerFile;

// The outcome of one attempt at a device, whatever its kind.
struct DeviceAnswer {
    bool ok = false; // a 2xx status came with its whole body, the form not refused
    long status = 0; // the HTTP status of the attempt's last answer, 0 when none arrived
    QByteArray body; // the body, byte for byte; only its start when it is in `file`
    std::shared_ptr<AnswerFile> file; // a large body whole, kept on disk; else null
    QString failure;      // why the attempt failed, in the user's words; never a credential
    bool lasting = false; // the device refused in a way every further attempt meets as well
};

// What the attempts at an HTTPS device so far learnt of its key.
struct DeviceKeyState {
    QString pin;           // the key required now ("sha256//…"), empty until one is known
    QString presented;     // the key of the last handshake, empty when none completed
    bool changed = false;  // the last transfer met another key than the pin
    bool repinned = false; // a key the trust store vouched for replaced the pin
    QString vouchedFor;    // repinned: the host name its certificate names
    QString vouchedBy;     // repinned: the issuer of that certificate
};

} // namespace cfgvault

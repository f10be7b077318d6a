#pragma once

#include "device/DeviceProxy.h"
#include "device/DeviceTimeouts.h"

#include <QByteArray>
#include <QString>

namespace cfgvault {

// Where and as whom a session talks to a device: the Host field as typed
// (address or name, optionally ":" and a port), the credentials, TLS or not,
// and over TLS the key the device must present (empty: the first one seen).
struct DeviceTarget {
    QString host;
    QString user;
    QString password;
    bool https = false;
    QString pin;
};

// What a run asks of a device. A restore uploads a configuration through the
// device's own restore form; the appliances reboot after it by themselves.
enum class DeviceAction { Backup, Reboot, Restore };

// Everything a session of any kind is made from, so that every kind's factory
// takes the same: what is asked, of which host, how long it may take and the
// way there, and what the kind noted of the host after its last success.
struct DeviceSessionSetup {
    DeviceAction action = DeviceAction::Backup;
    QString alias; // the host's name, as messages that tell the user what to run name it
    DeviceTarget target;
    DeviceTimeouts timeouts;
    // Every handle an attempt makes, and the key check it may need, go this way.
    DeviceProxy proxy;
    // The kind's own note of the host (DeviceSession::kindState()), as stored
    // with it; empty when the kind keeps none or has not learnt it yet.
    QString kindState;
    // For a restore, the configuration to upload, byte for byte.
    QByteArray configuration;
};

} // namespace cfgvault

#pragma once

#include <QString>

namespace cfgvault {

// One managed host as the store keeps it, credentials in plain text when the
// store keeps them; a host whose credentials the keyring keeps has only the
// reference to its item (keyringItem, keyringLabel) and reads them through
// HostSecrets, at the moment they are needed. Status,
// Https and Reboot hold their stored texts as they are: they compare exactly,
// so a stored "on" or "2" is neither "OFF" nor "1".
struct Host {
    QString alias;    // its key in the store and its folder name
    QString host;     // address or DNS name, optionally ":" and a port
    QString user;     // the web interface's user name
    QString password; // the web interface's password
    QString status;   // "ON" or "OFF"
    QString https;    // "1": talk TLS to it
    QString reboot;   // "1": it takes part in reboot runs over all hosts
    QString pin;      // HTTPS: the key it must present, "sha256//…"; empty until first use
    QString kind;     // the device kind's stored word (DeviceKinds); empty is m0n0wall
    // What the host's kind noted of it after the last success (OPNsense: the way
    // in, "API" or "Web"), stored as "Access"; its meaning is the kind's alone.
    QString kindState;
    // When a run last replaced the pin on its own (a key the system's trust
    // store vouched for), as UTC "yyyy-MM-ddTHH:mm:ssZ", and why; empty while
    // the pin is the one first learnt or trusted by the user.
    QString pinReplaced;
    QString pinReplacedWhy;
    // The keyring's item holding the user name and password, by key and by the
    // label it was filed under; empty while the store keeps them.
    QString keyringItem;
    QString keyringLabel;
    // A command for /bin/sh whose first line of output is the password, run at
    // each attempt instead of keeping one; empty: the password is kept.
    QString passwordCommand;

    bool isOff() const { return status == QLatin1String("OFF"); }
    bool usesHttps() const { return https == QLatin1String("1"); }
    bool marksReboot() const { return reboot == QLatin1String("1"); }
    bool isPinned() const { return !pin.isEmpty(); }
    bool inKeyring() const { return !keyringItem.isEmpty(); }

    bool operator==(const Host&) const = default;
};

} // namespace cfgvault

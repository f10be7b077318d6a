#pragma once

#include "device/DeviceAnswer.h"
#include "model/Host.h"

#include <QString>

#include <optional>

namespace cfgvault {

// The store's side of a run's attempts. Every attempt takes its host as the
// store holds it when the attempt starts (address, credentials, TLS, kind and
// pin), since a front end's list may be older than a pin another program
// stored since. A key the attempt learnt becomes the host's Pin only while the
// store still holds the address and the pin the attempt was held to, checked
// and written in one transaction; an edit or a pin stored meanwhile is neither
// undone nor given a key it never saw.
class HostKeyKeeper {
public:
    // `listed` as stored now, with the run's own switches (Status, Reboot), so
    // a host targeted by a run over it alone stays targeted. Nothing when the
    // host is no longer stored under its Alias.
    static std::optional<Host> current(const Host& listed);

    enum class Outcome {
        Kept,        // stored as the host's Pin
        Unchanged,   // the stored pin already is this key
        HostChanged, // the host is gone or has another address: not stored
        OtherPin,    // another key was pinned meanwhile: this one is not the host's
    };
    // Keeps the key `key` presented to the attempt at `host` (as the attempt
    // took it), a first pin or one the trust store vouched for.
    static Outcome keep(const Host& host, const DeviceKeyState& key);
    // The stored pin of the host, after OtherPin.
    static QString storedPin(const Host& host);
    // Why a vouched-for key replaced the pin, as the host keeps it.
    static QString replacementReason(const DeviceKeyState& key);
};

} // namespace cfgvault

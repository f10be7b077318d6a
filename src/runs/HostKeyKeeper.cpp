/*
 * Reads a host afresh for an attempt and stores the key that attempt learnt, both through
 * HostRepository. No state is kept between the calls: keep relies on the address and pin in the
 * Host it is given, so that must be the one the attempt used.
 */
#include "runs/HostKeyKeeper.h"

#include "model/HostRepository.h"

namespace cfgvault {

std::optional<Host> HostKeyKeeper::current(const Host& listed) {
    std::optional<Host> stored = HostRepository::read(listed.alias);
    if (!stored)
        return std::nullopt;
    stored->alias = listed.alias; // as the run names it, whatever the store's case
    stored->status = listed.status;
    stored->reboot = listed.reboot;
    return stored;
}

HostKeyKeeper::Outcome HostKeyKeeper::keep(const Host& host, const DeviceKeyState& key) {
    // Left empty for a first pin, which replaces nothing.
    const QString why = key.repinned ? replacementReason(key) : QString();
    switch (HostRepository::keepLearntKey(host.alias, host.host, host.pin, key.presented, why)) {
    case HostRepository::KeyKept::Stored:
        return Outcome::Kept;
    case HostRepository::KeyKept::HostChanged:
        return Outcome::HostChanged;
    case HostRepository::KeyKept::OtherPin:
        break;
    }
    // Another program may have pinned the very same key meanwhile, so the pin is read again: equal
    // means Unchanged.
    return storedPin(host) == key.presented ? Outcome::Unchanged : Outcome::OtherPin;
}

QString HostKeyKeeper::storedPin(const Host& host) {
    const std::optional<Host> stored = HostRepository::read(host.alias);
    return stored ? stored->pin : QString();
}

QString HostKeyKeeper::replacementReason(const DeviceKeyState& key) {
    // One arg call fills both places, so a "%2" inside the first value stays text.
    return QStringLiteral("a new certificate for %1, issued by %2, trusted by the system")
        .arg(key.vouchedFor,
             key.vouchedBy.isEmpty() ? QStringLiteral("an authority") : key.vouchedBy);
}

} // namespace cfgvault

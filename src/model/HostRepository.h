#pragma once

#include "model/Host.h"

#include <QList>
#include <QString>

#include <optional>

namespace cfgvault {

class SettingsStore;

// The hosts in the store, one key per Alias below the hosts key, credentials
// transformed at this boundary; a host whose credentials the keyring keeps has
// its item's reference stored instead of any form of them (HostSecrets puts
// them there and reads them). Each call opens the store and releases it
// before it returns; nothing is kept between calls.
class HostRepository {
public:
    // Every stored host, in the store's order (Aliases without regard to case).
    static QList<Host> load();
    // Whether any host is stored; unlike the other calls, it creates no key,
    // so that a command that only reads leaves the store as it was.
    static bool anyStored();
    // The stored host whose Alias matches without regard to case, as the store
    // compares names.
    static std::optional<Host> find(const QString& alias);
    // The same, reading that host's values alone, as a run does at each attempt.
    static std::optional<Host> read(const QString& alias);
    // Whether a host's value of this name is read as text (names compare as
    // the store compares them): a value of another type under such a name
    // would leave the host, and the list of hosts with it, unreadable.
    static bool readsAsText(const QString& valueName);
    // Writes the host's six values and its Pin under its Alias in one
    // transaction, and its "Kind", "Access" and the trace of a replaced pin
    // when it has them; a host saved
    // under another Alias is a new host, the old one stays.
    static void save(const Host& host);
    // Several hosts in one transaction: all of them are written, or none.
    static void save(const QList<Host>& hosts);
    // Saves a host as an editor changed it: the stored Pin stays while the
    // address does, and goes with it, since another address may be another
    // device. The host's own pin counts only for a host not stored yet.
    static void saveEdited(const Host& host);
    // Pins the key the user chose to trust for the host `alias` while its
    // address is still `address` (an address changed since makes it no longer
    // the host's). Writes the Pin value and clears the trace of a replacement.
    // False when not written.
    static bool savePin(const QString& alias, const QString& address, const QString& pin);

    enum class KeyKept {
        Stored,
        HostChanged, // removed, renamed, or at another address now
        OtherPin,    // the stored pin is no longer the one the run was held to
    };
    // A key a run learnt: stored as the Pin of `alias` only while the host
    // still has `address` and the pin `heldTo` (empty: none), in one
    // transaction, so a pin stored meanwhile by another program is never
    // overwritten. `why` not empty: the key replaced a pin on the run's own
    // authority, which is kept with the time ("PinReplaced", "PinReplacedWhy").
    static KeyKept keepLearntKey(const QString& alias, const QString& address,
                                 const QString& heldTo, const QString& pin, const QString& why);
    // Stores what the host's kind noted of it (Host::kindState), when the host
    // is still in the store.
    static void rememberKindState(const QString& alias, const QString& state);
    // Puts where each host's credentials are kept as `hosts` say (their user
    // name and password, or their keyring item), for the hosts still stored,
    // and stores `secretsPlace` as the "Secrets" setting, in one transaction.
    // Nothing else of a host changes: a pin learnt meanwhile stays.
    static void placeCredentials(const QList<Host>& hosts, const QString& secretsPlace);
    // Removes the host with everything below its key; a missing one is no error.
    static void erase(const QString& alias);

private:
    static void write(SettingsStore& store, const Host& host);
};

} // namespace cfgvault

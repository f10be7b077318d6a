#pragma once

#include "model/HostResult.h"

#include <QDateTime>
#include <QString>

namespace cfgvault {

// The backup results of the hosts in the store: a "Results" key below each
// host's key. Kept there, a result goes wherever its host goes: removing the
// host (or an import, which replaces the hosts) removes it, and a host saved
// again under its Alias in another case keeps it. They are the store's own
// record, so the settings file leaves them out (isResultsKey). Each call
// opens the store and releases it before it returns.
class HostResults {
public:
    // The host's result; an empty one (attempted() false) for a host never
    // backed up or not stored.
    static HostResult read(const QString& alias);
    // A backup of the host ended at `when`; `failure` empty: a good one. Kept
    // only while the host is stored, so a run never brings back a host
    // removed meanwhile.
    static void recordAttempt(const QString& alias, const QDateTime& when, const QString& failure);
    // The history holds `version` of the host's configuration, recorded by the
    // run at `changed`.
    static void recordVersion(const QString& alias, const QDateTime& changed,
                              const QString& version);
    // Whether the key at `path` (below the user's root) is a host's results
    // key or lies below one.
    static bool isResultsKey(const QString& path);
};

} // namespace cfgvault

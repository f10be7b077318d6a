#pragma once

#include "runs/RunSink.h"

namespace cfgvault {

class RunSettingsSource;

// "Keep day files": after a host's backup is filed, its day files older than
// the setting's number of days go (the history keeps every version); with 0
// nothing is ever removed. Only the host's own "config-*.xml" files are looked
// at, never the one just written.
class DayFileCleaner : public RunSink {
public:
    explicit DayFileCleaner(const RunSettingsSource& settings) : m_settings(settings) {}

    void hostFinished(const HostOutcome& outcome) override;

private:
    const RunSettingsSource& m_settings;
};

} // namespace cfgvault

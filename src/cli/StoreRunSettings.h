#pragma once

#include "model/Settings.h"
#include "runs/RunSettingsSource.h"

namespace cfgvault {

// The settings a command's run reads, taken from the store once, when the run
// is about to start: the retry limits as typed, the logging switch and the store
// folder, the date and time patterns.
class StoreRunSettings : public RunSettingsSource {
public:
    // Reads them from the store now. Throws std::runtime_error when "Logging" is
    // no whole number, as the window's loader does.
    static StoreRunSettings read();

    QString retryLimitText(RunKind kind) const override;
    bool loggingEnabled() const override { return m_logging; }
    QString storePath() const override { return m_settings.storePath; }
    bool keepHistory() const override;
    int keepDays() const override;
    DateTimeFormats timeFormats() const override;
    // Failures of a run that nobody watches leave a desktop notice: a command
    // run without a terminal, the service.
    void setFailuresUnwatched(bool unwatched) { m_failuresUnwatched = unwatched; }
    bool failuresUnwatched(RunKind) const override { return m_failuresUnwatched; }
    bool changeNotices() const override;
    // "Hosts at once" as typed.
    QString hostsAtOnce() const { return m_settings.hostsAtOnce; }

private:
    Settings m_settings;
    bool m_logging = false;
    bool m_failuresUnwatched = false;
};

} // namespace cfgvault

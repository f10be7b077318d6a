#pragma once

#include "platform/DateTimeFormats.h"
#include "runs/RunSink.h"

namespace cfgvault {

class RunSettingsSource;

// The activity log's side of a run: one line per host once its outcome is
// known, one for a host whose new key the trust store vouched for, a line for a run that was
// cancelled, and the separator that ends the run, each written only while logging is enabled at
// that moment. Throws std::runtime_error when the log file cannot be written, which ends the run.
class RunLogWriter : public RunSink {
public:
    explicit RunLogWriter(const RunSettingsSource& settings) : m_settings(settings) {}

    void runStarted(RunKind kind, int hosts) override;
    void keyPinned(const Host& host, const QString& pin, bool verified) override;
    void hostCompleted(const HostOutcome& outcome) override;
    void runFinished(RunKind kind, const RunSummary& summary) override;

    // The line of a host: "[Inf] Download config from: <Host> (<Alias>)  -  success."
    // and its siblings; a download that could not be filed, and a restore that
    // failed, have their reason after the "[Err]" line.
    static QString hostMessage(RunKind kind, const HostOutcome& outcome);
    // The line of a host whose changed key was pinned because its certificate
    // verifies against the system's trust store.
    static QString repinMessage(const Host& host);

    // The line of a scheduled run that did not start within its minute because
    // another program's run held the run lock.
    static QString scheduledRunNotStartedMessage(RunKind kind);
    // Writes that line when logging is enabled and the store folder is there:
    // the window and the service both give up such a run the same way.
    static void logScheduledRunNotStarted(const QString& storePath, bool logging,
                                          const DateTimeFormats& formats, RunKind kind);

private:
    void append(const QString& line);

    const RunSettingsSource& m_settings;
    RunKind m_kind = RunKind::Backup;
};

} // namespace cfgvault

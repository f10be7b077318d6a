#pragma once

#include "runs/DayFileCleaner.h"
#include "runs/HistoryKeeper.h"
#include "runs/HistoryPusher.h"
#include "runs/HookRunner.h"
#include "runs/HostResultKeeper.h"
#include "runs/RunLogWriter.h"
#include "runs/RunNoticeComposer.h"
#include "runs/RunSinkChain.h"

#include <atomic>

namespace cfgvault {

// The sinks every run has, whichever front end starts it, in their one order:
// the front end's own first, then the day files' cleaner, the history, its
// push to the remote, the notice, the hooks, the log, and the results last.
// The push, the notice, the hooks and the results come after the history
// because they use the commit it made; the notice comes after the push,
// whose failure it tells of, and before the hooks, which may take minutes.
class RunSinks {
public:
    RunSinks(const RunSettingsSource& settings, RunSink& frontEnd,
             const std::atomic<bool>* cancelled)
        : m_dayFiles(settings), m_history(settings, &frontEnd), m_push(settings, &frontEnd),
          m_notice(settings, m_history, &frontEnd, &m_push),
          m_hooks(settings, m_history, cancelled), m_log(settings), m_results(settings, m_history),
          m_chain({&frontEnd, &m_dayFiles, &m_history, &m_push, &m_notice, &m_hooks, &m_log,
                   &m_results}) {}

    RunSink& events() { return m_chain; }
    const HistoryKeeper& history() const { return m_history; }
    // The notice the last run left, if any.
    const std::optional<RunNotice>& notice() const { return m_notice.lastNotice(); }

private:
    DayFileCleaner m_dayFiles;
    HistoryKeeper m_history;
    HistoryPusher m_push;
    RunNoticeComposer m_notice;
    HookRunner m_hooks;
    RunLogWriter m_log;
    HostResultKeeper m_results;
    RunSinkChain m_chain;
};

} // namespace cfgvault

/*
 * Passes each run event on to a list of sinks, one after another on the caller's thread, so a sink
 * may rely on those before it having finished with the same event. An exception from one sink
 * leaves the loop, and the sinks after it do not get that event. An event added to RunSink needs
 * an override here too: the base version does nothing, so the event would be lost without an
 * error.
 */
#pragma once

#include "runs/RunSink.h"

#include <QList>

namespace cfgvault {

// Several sinks as one: every event goes to each of them, in the order given.
class RunSinkChain : public RunSink {
public:
    // The chain keeps bare pointers and does not own them: each must be non-null and outlive the
    // chain's last event.
    explicit RunSinkChain(QList<RunSink*> sinks) : m_sinks(std::move(sinks)) {}

    void runStarted(RunKind kind, int hosts) override {
        for (RunSink* sink : m_sinks)
            sink->runStarted(kind, hosts);
    }
    void attemptStarted(const Host& host, int attempt, const QString& url) override {
        for (RunSink* sink : m_sinks)
            sink->attemptStarted(host, attempt, url);
    }
    void attemptFailed(const Host& host, const QString& url, int errorCount) override {
        for (RunSink* sink : m_sinks)
            sink->attemptFailed(host, url, errorCount);
    }
    void attemptSucceeded(const Host& host, const QByteArray& body, int errorCount) override {
        for (RunSink* sink : m_sinks)
            sink->attemptSucceeded(host, body, errorCount);
    }
    void keyPinned(const Host& host, const QString& pin, bool verified) override {
        for (RunSink* sink : m_sinks)
            sink->keyPinned(host, pin, verified);
    }
    // Returns only when the last sink has, so a box shown by one sink holds back the sinks after
    // it. The chain takes no lock, so a sink must itself cope with this call coming during another
    // host's events.
    void hostFailed(const Host& host, const QString& message) override {
        for (RunSink* sink : m_sinks)
            sink->hostFailed(host, message);
    }
    void hostCompleted(const HostOutcome& outcome) override {
        for (RunSink* sink : m_sinks)
            sink->hostCompleted(outcome);
    }
    void hostFinished(const HostOutcome& outcome) override {
        for (RunSink* sink : m_sinks)
            sink->hostFinished(outcome);
    }
    void progress(int hostsDone, int hosts, const QStringList& working) override {
        for (RunSink* sink : m_sinks)
            sink->progress(hostsDone, hosts, working);
    }
    // Order matters most here: RunNoticeComposer reads the commit and the push failure during this
    // event, so the sinks that produce them must stand before it in the list.
    void runFinished(RunKind kind, const RunSummary& summary) override {
        for (RunSink* sink : m_sinks)
            sink->runFinished(kind, summary);
    }
    void historyLockRemoved(const QString& path) override {
        for (RunSink* sink : m_sinks)
            sink->historyLockRemoved(path);
    }
    void historyFailed(const QString& reason) override {
        for (RunSink* sink : m_sinks)
            sink->historyFailed(reason);
    }
    void historyPushFailed(const QString& reason) override {
        for (RunSink* sink : m_sinks)
            sink->historyPushFailed(reason);
    }
    void runNotice(const RunNotice& notice) override {
        for (RunSink* sink : m_sinks)
            sink->runNotice(notice);
    }

private:
    QList<RunSink*> m_sinks;
};

} // namespace cfgvault

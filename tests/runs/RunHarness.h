#pragma once

#include "device/DeviceTimeouts.h"
#include "model/Host.h"
#include "model/HostRepository.h"
#include "runs/DayFileCleaner.h"
#include "runs/DeviceRun.h"
#include "runs/HistoryKeeper.h"
#include "runs/RunLogWriter.h"
#include "runs/RunSettingsSource.h"
#include "runs/RunSink.h"
#include "runs/RunSinkChain.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Runs as a front end drives them, for tests of the runs: a host table with a
// current row, and a front end that records, in order, everything a run tells.
namespace cfgvault::test {

// A row of the host table in the order its columns stand.
struct HostRow {
    QString alias, host, status, user, pass, https, reboot;
    QString kind = {}; // the device kind, not a column: empty is m0n0wall
    QString pin = {};  // the pinned key, not a column
    operator Host() const {
        return Host{alias, host, user, pass, status, https, reboot, pin, kind, {}, {}, {}};
    }
};

// A host table in memory: row 0 is the header, as in the window's grid. Runs
// read their hosts from the store at each attempt, so before each run the table
// goes into the test's store ($CFGVAULT_HOME, see TempHome), as the window's
// Save would have put it there: what a run learnt (a pin, an OPNsense host's
// way in) stays, a row's own pin wins, and hosts no longer in the table go.
struct FakeHosts {
    QList<HostRow> rows{HostRow{}};
    int current = 1;
    void add(const HostRow& row) { rows.append(row); }

    void store() const {
        QStringList aliases;
        for (int row = 1; row < rows.size(); ++row) {
            Host host = rows[row];
            if (host.alias.isEmpty())
                continue; // the blank row is no stored host
            aliases << host.alias;
            const std::optional<Host> stored = HostRepository::find(host.alias);
            if (stored) {
                host.kindState = stored->kindState;
                if (host.pin.isEmpty() && stored->host == host.host) {
                    host.pin = stored->pin;
                    host.pinReplaced = stored->pinReplaced;
                    host.pinReplacedWhy = stored->pinReplacedWhy;
                }
            }
            if (stored != host) // unchanged hosts cost no write (some tests limit file sizes)
                HostRepository::save(host);
        }
        for (const Host& stored : HostRepository::load()) {
            if (!aliases.contains(stored.alias, Qt::CaseInsensitive))
                HostRepository::erase(stored.alias);
        }
    }
};

// A front end that records every event of a run, in the words a status bar
// shows them, and answers the run's questions.
class RecordingView : public RunSink, public RunSettingsSource {
public:
    QStringList events;
    QList<HostOutcome> outcomes;

    QString store;
    DateTimeFormats formats = DateTimeFormats::fallback();
    bool logging = true;
    QString backupRetries = QStringLiteral("2");
    QString rebootRetries = QStringLiteral("2");
    bool silentBackup = false;
    bool silentReboot = false;
    bool history = false;             // "Keep every version"
    int keepDayFiles = 0;             // "Keep day files"
    std::function<void()> onErrorBox; // runs while the error box is "open"

    QStringList boxes() const { return events.filter(QStringLiteral("box:")); }

    void runStarted(RunKind kind, int) override { m_kind = kind; }
    void attemptStarted(const Host&, int, const QString& url) override {
        std::lock_guard lock(*m_mutex);
        events << QStringLiteral("panel0: ") + url << QStringLiteral("repaint");
    }
    void attemptFailed(const Host&, const QString& url, int errorCount) override {
        std::lock_guard lock(*m_mutex);
        events << QStringLiteral("panel0: ") +
                      (m_kind == RunKind::Backup ? QStringLiteral("Error downloading from:  ")
                                                 : QStringLiteral("Error rebooting host:  ")) +
                      url;
        showErrors(errorCount);
    }
    void attemptSucceeded(const Host&, const QByteArray& body, int errorCount) override {
        std::lock_guard lock(*m_mutex);
        events << QStringLiteral("body:") + QString::fromLatin1(body);
        showErrors(errorCount);
    }
    void keyPinned(const Host&, const QString& pin, bool verified) override {
        std::lock_guard lock(*m_mutex);
        events << QStringLiteral("pinned: ") + pin + (verified ? QStringLiteral(" verified") : "");
    }
    void hostFailed(const Host&, const QString& message) override {
        if (m_kind == RunKind::Backup ? silentBackup : silentReboot)
            return;
        {
            // The only event that may come while other hosts tell theirs.
            std::lock_guard lock(*m_mutex);
            events << QStringLiteral("box:") + message;
        }
        if (onErrorBox)
            onErrorBox();
    }
    void hostFinished(const HostOutcome& outcome) override { outcomes << outcome; }
    void historyLockRemoved(const QString& path) override {
        events << QStringLiteral("history lock removed: ") + path;
    }
    void historyFailed(const QString& reason) override {
        events << QStringLiteral("history failed: ") + reason;
    }
    void runFinished(RunKind kind, const RunSummary& summary) override {
        const int errorCount = summary.errorCount;
        const bool backup = kind == RunKind::Backup;
        events << QStringLiteral("panel0: ") +
                      (errorCount == 0
                           ? (backup ? QStringLiteral("All configuration files are downloaded "
                                                      "successfuly")
                                     : QStringLiteral("All hosts are rebooted successfuly"))
                           : (backup ? QStringLiteral("Errors during downloading, check settings")
                                     : QStringLiteral("Errors during rebooting, check settings")));
    }

    QString retryLimitText(RunKind kind) const override {
        return kind == RunKind::Backup ? backupRetries : rebootRetries;
    }
    bool loggingEnabled() const override { return logging; }
    bool keepHistory() const override { return history; }
    int keepDays() const override { return keepDayFiles; }
    QString storePath() const override { return store; }
    DateTimeFormats timeFormats() const override { return formats; }

private:
    void showErrors(int errorCount) {
        events << QStringLiteral("panel1: Err:  ") + QString::number(errorCount);
    }

    RunKind m_kind = RunKind::Backup;
    std::shared_ptr<std::mutex> m_mutex = std::make_shared<std::mutex>();
};

// The window's two runs over the table: every row, or the current row only.
class TestRun {
public:
    TestRun(FakeHosts& hosts, RecordingView& view, DeviceTimeouts timeouts = {})
        : m_hosts(hosts), m_view(view), m_timeouts(timeouts) {}

    // Hosts worked on at once by the next runs.
    int hostsAtOnce = 1;
    // Set (from another thread) to cancel the run in progress.
    std::atomic<bool> cancel{false};

    bool backUp(bool currentRowOnly) { return run(RunKind::Backup, currentRowOnly); }
    bool reboot(bool currentRowOnly) { return run(RunKind::Reboot, currentRowOnly); }
    int errorCount() const { return m_errorCount; }

private:
    bool run(RunKind kind, bool currentRowOnly) {
        m_hosts.store();
        QList<Host> hosts;
        if (currentRowOnly) {
            hosts << DeviceRun::targeted(m_hosts.rows.value(m_hosts.current));
        } else {
            for (int row = 1; row < m_hosts.rows.size(); ++row)
                hosts << Host(m_hosts.rows[row]);
            hosts = DeviceRun::selected(kind, hosts);
        }
        DayFileCleaner dayFiles(m_view);
        HistoryKeeper history(m_view, &m_view);
        RunLogWriter log(m_view);
        RunSinkChain events({&m_view, &dayFiles, &history, &log});
        DeviceRun run(m_view, events, m_timeouts, &cancel);
        m_errorCount = 0;
        try {
            run.run(kind, hosts, hostsAtOnce);
        } catch (...) {
            m_errorCount = run.errorCount();
            throw;
        }
        m_errorCount = run.errorCount();
        if (m_view.logging)
            m_view.events << QStringLiteral("reload");
        return true;
    }

    FakeHosts& m_hosts;
    RecordingView& m_view;
    DeviceTimeouts m_timeouts;
    int m_errorCount = 0;
};

} // namespace cfgvault::test

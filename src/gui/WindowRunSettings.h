#pragma once

#include "runs/RunSettingsSource.h"

#include <mutex>

namespace cfgvault {

// The settings controls as a run on the worker thread reads them: the window
// publishes their values here whenever they change, the run reads them when it
// needs them.
class WindowRunSettings : public RunSettingsSource {
public:
    struct Values {
        QString backupRetries;
        QString rebootRetries;
        bool logging = false;
        QString storePath;
        bool keepHistory = true;
        int keepDays = 0;
        DateTimeFormats timeFormats = DateTimeFormats::fallback();
        // While a schedule is on, its runs' failures show no box: a notice tells of them.
        bool silentBackupErrors = false;
        bool silentRebootErrors = false;
        bool changeNotices = false;
    };

    void publish(const Values& values) {
        std::lock_guard guard(m_mutex);
        m_values = values;
    }

    QString retryLimitText(RunKind kind) const override {
        std::lock_guard guard(m_mutex);
        return kind == RunKind::Backup ? m_values.backupRetries : m_values.rebootRetries;
    }
    bool loggingEnabled() const override {
        std::lock_guard guard(m_mutex);
        return m_values.logging;
    }
    QString storePath() const override {
        std::lock_guard guard(m_mutex);
        return m_values.storePath;
    }
    bool keepHistory() const override {
        std::lock_guard guard(m_mutex);
        return m_values.keepHistory;
    }
    int keepDays() const override {
        std::lock_guard guard(m_mutex);
        return m_values.keepDays;
    }
    DateTimeFormats timeFormats() const override {
        std::lock_guard guard(m_mutex);
        return m_values.timeFormats;
    }

    bool failuresUnwatched(RunKind kind) const override {
        std::lock_guard guard(m_mutex);
        // A restore is started by someone at the window, who sees how it ends.
        if (kind == RunKind::Restore)
            return false;
        return kind == RunKind::Backup ? m_values.silentBackupErrors : m_values.silentRebootErrors;
    }
    bool changeNotices() const override {
        std::lock_guard guard(m_mutex);
        return m_values.changeNotices;
    }

private:
    mutable std::mutex m_mutex;
    Values m_values;
};

} // namespace cfgvault

#pragma once

#include <QString>

namespace cfgvault {

class Console;

// The one-line progress display of a run on a terminal: which host of how many,
// its alias and the attempt, rewritten in place on standard error. Silent when
// standard error is a pipe or a file, so logs of cron jobs stay clean.
class RunProgress {
public:
    RunProgress(Console& console, bool enabled);
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    void show(int host, int hosts, const QString& alias, int attempt);
    // Wipes the line, before a line of output or at the end.
    void clear();

    // "host 3 of 12: fw3, attempt 2"
    static QString text(int host, int hosts, const QString& alias, int attempt);

private:
    Console& m_console;
    bool m_enabled;
    bool m_shown = false;
};

} // namespace cfgvault

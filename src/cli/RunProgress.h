#pragma once

#include <QString>
#include <QStringList>

namespace cfgvault {

class Console;

// The one-line progress display of a run on a terminal: which host of how many,
// its alias and the attempt (or, with several hosts at once, how many are done
// and which are being worked on), rewritten in place on standard error. Silent when
// standard error is a pipe or a file, so logs of cron jobs stay clean.
class RunProgress {
public:
    RunProgress(Console& console, bool enabled);
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // One host at a time: the host, its alias and the attempt.
    void show(int host, int hosts, const QString& alias, int attempt);
    // Several hosts at once: how many are done and which are being worked on.
    void show(int hostsDone, int hosts, const QStringList& working);
    // Wipes the line, before a line of output or at the end.
    void clear();

    // "host 3 of 12: fw3, attempt 2"
    static QString text(int host, int hosts, const QString& alias, int attempt);
    // "3 of 12 hosts done, working on fw4, fw5"
    static QString text(int hostsDone, int hosts, const QStringList& working);

private:
    void showLine(const QString& line);

    Console& m_console;
    bool m_enabled;
    bool m_shown = false;
};

} // namespace cfgvault

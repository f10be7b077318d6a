#pragma once

#include <QByteArray>

namespace cfgvault {

// The systemd journal as the reader of standard output or standard error.
// systemd names the stream it connects in $JOURNAL_STREAM ("device:inode");
// a line written there may begin with its syslog priority ("<3>"), which the
// journal takes off the line and keeps as the entry's priority.
class JournalStream {
public:
    // The priorities of the lines cfgvault writes.
    enum class Priority { Error = 3, Warning = 4, Info = 6 };

    // Which standard streams the journal reads, by $JOURNAL_STREAM. Neither
    // when it is unset, malformed or names another file: a command whose output
    // was sent elsewhere inherits the variable all the same.
    static JournalStream ofProcess();
    // Whether `journalStream` ("device:inode") names the open file `fd`.
    static bool names(const QByteArray& journalStream, int fd);
    // "<3>" for Priority::Error.
    static QByteArray prefix(Priority priority);

    bool readsOutput() const { return m_output; }
    bool readsError() const { return m_error; }

private:
    bool m_output = false;
    bool m_error = false;
};

} // namespace cfgvault

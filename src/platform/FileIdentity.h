#pragma once

#include <QtGlobal>

class QFileDevice;

namespace cfgvault {

// What tells one state of a file from another, as far as the system keeps
// track: its size, its modification time to the nanosecond, and which file it
// is (a file replaced under the same name is another file). Two states are
// equal only when the file was neither written nor replaced in between.
struct FileIdentity {
    qint64 size = -1;
    qint64 modifiedNs = -1;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileIdentity&) const = default;

    // The state of an open file; the empty state when the system cannot tell.
    static FileIdentity of(const QFileDevice& file);
};

} // namespace cfgvault

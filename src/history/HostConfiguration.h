#pragma once

#include <QByteArray>
#include <QString>

namespace cfgvault {

// One host's configuration as a backup run downloaded it: its bytes, or for a
// large one the file that holds them (bytes then empty), read from disk a piece
// at a time.
struct HostConfiguration {
    QString alias;
    QByteArray bytes;
    QString file;
};

} // namespace cfgvault

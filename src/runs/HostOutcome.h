#pragma once

#include "model/Host.h"

#include <QByteArray>
#include <QString>

namespace cfgvault {

// What became of one host in a run.
struct HostOutcome {
    Host host;
    bool succeeded = false;
    int attempts = 0;         // attempts made, the successful one included
    QString failure;          // why the last attempt failed; empty on success
    QString fileFailure;      // why a backup's download could not be filed; empty otherwise
    QString backupFile;       // the file a backup run wrote, once it is written
    // What a backup run downloaded, once it is written; empty for a large one,
    // which only its file (backupFile) holds.
    QByteArray configuration;
};

} // namespace cfgvault

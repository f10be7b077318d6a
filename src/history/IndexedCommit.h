#pragma once

#include <QByteArray>
#include <QList>

#include <git2.h>

namespace cfgvault {

// One commit of the history as the version index keeps it: the configurations
// it changed, each against the first parent's tree.
struct IndexedCommit {
    struct Version {
        QByteArray alias; // UTF-8, the folder holding config.xml
        qint64 size = 0;
        int addedLines = 0;
        int removedLines = 0;
        bool first = false;
    };

    git_oid id{};
    git_oid parent{}; // all zero for the first commit
    qint64 time = 0;  // seconds since the epoch
    int offsetMinutes = 0;
    QList<Version> versions;
};

} // namespace cfgvault

#pragma once

#include "history/HistoryVersion.h"

#include <QByteArray>
#include <QList>

namespace cfgvault {

// What a version index file holds that can be trusted: the longest start of it
// whose commits chain one onto the other from the first commit.
struct IndexContents {
    qsizetype validBytes = 0;       // 0: not an index at all, to be written anew
    QByteArray lastId;              // hexadecimal id of the last commit kept; empty when none
    QList<HistoryVersion> versions; // of the alias asked for, oldest first
};

} // namespace cfgvault

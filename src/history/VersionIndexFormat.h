#pragma once

#include "history/IndexContents.h"
#include "history/IndexedCommit.h"

#include <QByteArray>
#include <QByteArrayView>

namespace cfgvault::VersionIndexFormat {

// The version index is a text file of lines: a header, then for each commit
// from the first on
//   C <id> <parent id, zeros for none> <seconds since the epoch> <UTC offset in minutes> <n>
// followed by n lines, one per configuration the commit changed,
//   V <size> <lines added> <lines removed> <1 when first, else 0> <alias>
// A block is only taken whole, so a file cut in the middle of a write loses
// that commit and nothing before it.

QByteArray header();

QByteArray block(const IndexedCommit& commit);

// Reads `content`, collecting the versions of `alias` (UTF-8).
IndexContents read(QByteArrayView content, QByteArrayView alias);

} // namespace cfgvault::VersionIndexFormat

#pragma once

#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>

namespace cfgvault {

// Whole files replaced at once: the new content goes to a file beside the old
// one, is synced to disk, and takes the old one's place only once all of it is
// there, so a failure leaves the earlier file as it was and nothing else behind.
namespace FileReplacement {

enum class Access {
    Usual,     // as the user's file creation mask allows, or as the earlier file had it
    OwnerOnly, // 0600, set before the first byte
};

// Replaces the file at `path` with `bytes`. A symbolic link at `path` is
// written through, to the file it points at.
Result<void> replace(const QString& path, QByteArrayView bytes, Access access);

} // namespace FileReplacement
} // namespace cfgvault

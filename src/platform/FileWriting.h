#pragma once

#include "platform/Result.h"

#include <QByteArrayView>

namespace cfgvault {

// Writes all of `bytes` to the open file descriptor, going on after a short or
// interrupted write. Fails with the system's reason when the file takes no more
// (a write of nothing counts as a full disk).
Result<void> writeAll(int fd, QByteArrayView bytes);

} // namespace cfgvault

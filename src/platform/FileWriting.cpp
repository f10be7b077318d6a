/*
 * Loops over write until the whole view is consumed, turning errno into a failure text.
 */
#include "platform/FileWriting.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cfgvault {

namespace {

Failure systemFailure(int error) {
    return Failure{QString::fromLocal8Bit(std::strerror(error))};
}

} // namespace

Result<void> writeAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return systemFailure(errno);
        // A write of nothing sets no errno and would repeat forever, so the loop ends with an
        // error code of its own.
        if (n == 0)
            return systemFailure(ENOSPC);
        // Only the accepted bytes are dropped: after 3 of 10, the next write starts at the fourth.
        bytes = bytes.sliced(n);
    }
    return {};
}

} // namespace cfgvault

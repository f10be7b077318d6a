#include "platform/JournalStream.h"

namespace cfgvault {

// Windows has no systemd journal reading a stream.
JournalStream JournalStream::ofProcess() {
    return JournalStream{};
}

bool JournalStream::names(const QByteArray&, int) {
    return false;
}

QByteArray JournalStream::prefix(Priority priority) {
    return '<' + QByteArray::number(int(priority)) + '>';
}

} // namespace cfgvault

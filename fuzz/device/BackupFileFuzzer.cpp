// The check that a device's answer is a configuration, over arbitrary bytes. It
// must end on every input. What it takes opens with "<" after a byte order mark
// and blanks, and stays a configuration whatever follows, since only the text
// up to the root's start tag decides.
#include "device/BackupFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "configuration check: %s\n", what);
    std::abort();
}

bool opensWithMarkup(QByteArrayView body) {
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    while (!body.isEmpty() && (body.front() == ' ' || body.front() == '\t' ||
                               body.front() == '\r' || body.front() == '\n'))
        body = body.sliced(1);
    return body.startsWith('<');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!cfgvault::BackupFile::holdsConfiguration(body))
        return 0;
    if (!opensWithMarkup(body))
        mismatch("taken without opening markup");
    if (!cfgvault::BackupFile::holdsConfiguration(body + "\xC3<!-- \xFF <html>"))
        mismatch("what follows the root's start tag changed the verdict");
    return 0;
}

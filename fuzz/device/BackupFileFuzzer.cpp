// The check that a device's answer is a configuration, over arbitrary bytes. It
// must end on every input, and its verdict must not depend on how the answer
// is split as it arrives: fed in pieces of a size that the input's length
// chooses, it must say what it says of the whole. What it takes opens
// with "<" after a byte order mark and blanks, and is no configuration any more
// once its last markup is cut short.
#include "device/BackupFile.h"
#include "device/ConfigurationCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "configuration check: %s\n", what);
    std::abort();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool opensWithMarkup(QByteArrayView body) {
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    while (!body.isEmpty() && isBlank(body.front()))
        body = body.sliced(1);
    return body.startsWith('<');
}

bool checkedInPieces(QByteArrayView body, qsizetype pieceSize) {
    cfgvault::ConfigurationCheck check;
    while (!body.isEmpty()) {
        const qsizetype size = std::min(pieceSize, body.size());
        check.add(body.first(size));
        body = body.sliced(size);
    }
    return check.finish();
}

// The answer without its trailing blanks and the last byte before them.
QByteArray withoutLastMarkupByte(QByteArray body) {
    while (!body.isEmpty() && isBlank(body.back()))
        body.chop(1);
    body.chop(1);
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qsizetype pieceSize = 1 + qsizetype(size % 13);
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool whole = cfgvault::BackupFile::holdsConfiguration(body);
    if (checkedInPieces(body, pieceSize) != whole)
        mismatch("the verdict depends on how the answer is split");
    if (!whole)
        return 0;
    if (!opensWithMarkup(body))
        mismatch("taken without opening markup");
    if (cfgvault::BackupFile::holdsConfiguration(withoutLastMarkupByte(body)))
        mismatch("taken though cut short");
    if (!cfgvault::BackupFile::holdsConfiguration(body + "\r\n"))
        mismatch("refused for a blank line after its end");
    return 0;
}

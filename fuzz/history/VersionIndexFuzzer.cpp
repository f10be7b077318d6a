// The version index reader over arbitrary bytes. It must end on every input, and
// what it trusts must stand on its own: the valid part ends at a line's end, and
// reading that part alone gives exactly the same versions and last commit.
#include "history/VersionIndexFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cfgvault;

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "version index: %s\n", what);
    std::abort();
}

bool sameVersions(const QList<HistoryVersion>& a, const QList<HistoryVersion>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].commitId != b[i].commitId || a[i].runTime != b[i].runTime ||
            a[i].size != b[i].size || a[i].first != b[i].first ||
            a[i].addedLines != b[i].addedLines || a[i].removedLines != b[i].removedLines)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView content(reinterpret_cast<const char*>(data), qsizetype(size));
    // The alias asked for is one the seeds use; any other reads the same lines.
    const IndexContents contents = VersionIndexFormat::read(content, "fw1");
    if (contents.validBytes < 0 || contents.validBytes > content.size())
        mismatch("the valid part lies outside the file");
    if (contents.validBytes > 0 && content[contents.validBytes - 1] != '\n')
        mismatch("the valid part ends inside a line");
    if (contents.validBytes == 0 && (!contents.versions.isEmpty() || !contents.lastId.isEmpty()))
        mismatch("versions of a file that is no index");
    const IndexContents again = VersionIndexFormat::read(content.first(contents.validBytes), "fw1");
    if (again.validBytes != contents.validBytes || again.lastId != contents.lastId ||
        !sameVersions(again.versions, contents.versions))
        mismatch("the valid part alone reads otherwise");
    return 0;
}

// Feeds arbitrary bytes to the executable resource reader: open, walk the
// whole tree touching every leaf's bytes, and look resources up by the names
// the tree holds and by the names the program uses.
#include "resources/ResourceFile.h"
#include "resources/TlsLibraries.h"

#include <cstddef>
#include <cstdint>

namespace {

using cfgvault::ResourceId;
using cfgvault::TResItem;

// A write to a volatile object must really happen, so the compiler can't drop the sums, nor the
// reads of the resource bytes behind them.
volatile std::uint32_t sink;

// A non-empty name wins over the number; a nameless node's id is cut to its low 16 bits, so
// 0x10005 would be looked up as 5.
ResourceId idOf(const TResItem& node) {
    return node.name.empty() ? ResourceId(std::uint16_t(node.id)) : ResourceId(node.name);
}

void touch(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t byte : bytes)
        sum += byte;
    sink = sum;
}

// Recurses once per directory level. subspan() doesn't check its arguments, so each leaf's offset
// and size must already lie inside the view.
void walk(const cfgvault::ResourceFile& file, const TResItem& node) {
    for (const TResItem* child = node.firstChild.get(); child; child = child->nextSibling.get()) {
        if (child->isDirectory)
            walk(file, *child);
        else
            touch(file.view().subspan(child->dataOrCharacteristics, child->sizeOrTimeStamp));
    }
}

void lookUpWhatTheTreeNames(const cfgvault::ResourceFile& file) {
    int lookups = 0;
    for (const TResItem* type = file.root().firstChild.get(); type; type = type->nextSibling.get())
        for (const TResItem* name = type->firstChild.get(); name; name = name->nextSibling.get()) {
            // Counts pairs of type and name over the whole tree, not per type: the 65th ends the
            // function, which caps an input at 128 lookups.
            if (++lookups > 64)
                return;
            if (auto bytes = lookupResource(file, idOf(*type), idOf(*name), 0, true))
                touch(*bytes);
            if (auto bytes = lookupResource(file, idOf(*type), idOf(*name), 0x409, false))
                touch(*bytes);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = cfgvault::openResourceImage({data, size});
    // Input that doesn't open as a resource image is an ordinary outcome, not a finding.
    if (!file)
        return 0;
    walk(*file, file->root());
    lookUpWhatTheTreeNames(*file);
    // These names come from the program, so the input may lack them; a miss is skipped.
    for (const cfgvault::TlsLibrary& library : cfgvault::TlsLibraries)
        if (auto bytes = lookupResource(*file, cfgvault::TlsLibraryResourceType,
                                        library.resourceName, 0, true))
            touch(*bytes);
    // Takes over the file, so it comes after the last use of the tree and its bytes.
    cfgvault::closeResourceFile(std::move(file));
    return 0;
}

/*
 * Detaches each sibling from its successor before freeing it, so only child levels nest destructor
 * calls.
 */
#include "resources/TResItem.h"

namespace cfgvault {

TResItem::~TResItem() {
    std::unique_ptr<TResItem> next = std::move(nextSibling);
    while (next) {
        std::unique_ptr<TResItem> after = std::move(next->nextSibling);
        next = std::move(after);
    }
}

} // namespace cfgvault

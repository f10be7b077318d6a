/*
 * Compares a lookup key with a tree node; named nodes keep id 0, so a number must also see an
 * empty name.
 */
#include "resources/ResourceId.h"

#include "resources/TResItem.h"

namespace cfgvault {

bool ResourceId::matches(const TResItem& node) const {
    if (m_isNumber)
        return node.name.empty() && node.id == m_number;
    return node.name == m_text;
}

} // namespace cfgvault

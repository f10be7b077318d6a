/*
 * Passes the rename straight to the C library, errno included.
 */
#include "platform/FileRenaming.h"

#include <cstdio>

namespace cfgvault {

int renameReplacing(const char* from, const char* to) {
    return std::rename(from, to);
}

} // namespace cfgvault

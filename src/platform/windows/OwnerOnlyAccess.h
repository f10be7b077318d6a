#pragma once

#include <QString>

namespace cfgvault {

// Where the Linux build sets 0600 or 0700: a file or folder that only its owner
// may open. Its access list becomes one entry, the current user's full control
// (passed on to what a folder holds), and stops inheriting its folder's.
namespace OwnerOnlyAccess {

bool restrict(const QString& path);
// A name in the system's 8-bit encoding, as the C library's calls take it.
bool restrict(const char* path);

} // namespace OwnerOnlyAccess

} // namespace cfgvault

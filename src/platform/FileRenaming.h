#pragma once

namespace cfgvault {

// rename(2) as POSIX has it on every system: the file takes the new name in one
// step, replacing a file of that name. 0 when done, else -1 with errno set.
// (Windows' C library refuses to replace an existing file.)
int renameReplacing(const char* from, const char* to);

} // namespace cfgvault

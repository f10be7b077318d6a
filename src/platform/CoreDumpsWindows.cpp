#include "platform/CoreDumps.h"

#include <windows.h>

namespace cfgvault {

// Windows writes a crashed program's memory only where Windows Error Reporting
// is set to keep local dumps; the crash dialog that offers to send one is
// turned off, so that a crash leaves no memory image behind by a click.
void disableCoreDumps() {
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
}

} // namespace cfgvault

#include "platform/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace cfgvault {

void disableCoreDumps() {
    // Both: where the core pattern pipes to a handler (systemd-coredump) the
    // kernel does not hold the dump to the size limit, but it never dumps a
    // process that is not dumpable.
    const rlimit none{.rlim_cur = 0, .rlim_max = 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace cfgvault

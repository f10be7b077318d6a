// Runs a program as MemoryDenyWriteExecute= of a systemd unit would: no memory
// of the process may be both writable and executable, nor become executable.
// The kernel keeps the rule across exec and for every child. Exits with 77
// (a skipped test) on a kernel without the rule (Linux before 6.3).
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#ifndef PR_SET_MDWE
#define PR_SET_MDWE 65
#endif
#ifndef PR_MDWE_REFUSE_EXEC_GAIN
#define PR_MDWE_REFUSE_EXEC_GAIN 1
#endif

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    if (::prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0L, 0L, 0L) != 0) {
        std::perror("prctl(PR_SET_MDWE)");
        return 77;
    }
    ::execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}

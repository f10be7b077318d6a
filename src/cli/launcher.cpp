// The `cfgvault` command: a command runs here, headless, with no more than Qt Core
// loaded; without one the window program next to this one takes over the process
// (same process id, same arguments), so a command never pays for starting the
// window's libraries.
#include "cli/CommandLine.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The window program: "cfgvault-window" in the folder of this executable.
QByteArray windowProgram() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "cfgvault-window";
    QByteArray path(self, n);
    return path.left(path.lastIndexOf('/') + 1) + "cfgvault-window";
}

} // namespace

int main(int argc, char** argv) {
    if (cfgvault::IsCommandLine(argc, argv))
        return cfgvault::RunCommandLine(argc, argv);
    const QByteArray program = windowProgram();
    ::execv(program.constData(), argv);
    std::fprintf(stderr, "cfgvault: cannot start %s: %s\n", program.constData(),
                 std::strerror(errno));
    return 2;
}

// The `cfgvault` command: a command runs here, headless, with no more than Qt Core
// loaded; without one the window program next to this one takes over the process
// (same process id, same arguments), so a command never pays for starting the
// window's libraries.
#include "cli/CommandLine.h"
#include "platform/DisplayServer.h"
#include "platform/ProgramHandOver.h"
#include "platform/Terminal.h"
#include "resources/TlsProvisioning.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    cfgvault::Terminal::useUtf8Console();
#ifdef _WIN32
    if (const std::string failure = cfgvault::loadHttpClient(); !failure.empty()) {
        std::fprintf(stderr, "cfgvault: %s\n", failure.c_str());
        return 2;
    }
#endif
    if (cfgvault::isCommandLine(argc, argv))
        return cfgvault::runCommandLine(argc, argv);
    // Over ssh or in a cron job there is nothing to show the window on; Qt would
    // abort with advice to reinstall.
    if (!cfgvault::DisplayServer::windowCanShow(argv)) {
        std::fputs("cfgvault: no display to show the window on (DISPLAY and WAYLAND_DISPLAY "
                   "are unset); the commands need none, see cfgvault --help\n",
                   stderr);
        return 2;
    }
    const QByteArray program = cfgvault::ProgramHandOver::siblingProgram("cfgvault-window");
    const QString reason = cfgvault::ProgramHandOver::replaceProcess(program, argv);
    std::fprintf(stderr, "cfgvault: cannot start %s: %s\n", program.constData(),
                 reason.toLocal8Bit().constData());
    return 2;
}

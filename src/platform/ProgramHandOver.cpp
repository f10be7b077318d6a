/*
 * Finds a program beside the running executable and replaces the process with it.
 */
#include "platform/ProgramHandOver.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cfgvault::ProgramHandOver {

QByteArray siblingProgram(const char* name) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return name;
    // readlink writes no terminating null, so the length comes from n. For "/usr/bin/a" the last
    // slash is at 8, and left(9) keeps "/usr/bin/".
    const QByteArray path(self, n);
    return path.left(path.lastIndexOf('/') + 1) + name;
}

QString replaceProcess(const QByteArray& program, char** argv) {
    ::execv(program.constData(), argv);
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace cfgvault::ProgramHandOver

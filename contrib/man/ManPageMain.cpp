// Writes the manual page cfgvault(1), made from the command line's help texts,
// to the file named by the first argument.
#include "cli/CommandCatalog.h"
#include "cli/ManPage.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    QFile file(QFile::decodeName(argv[1]));
    const QByteArray page =
        cfgvault::manPage(cfgvault::CommandCatalog(), QStringLiteral(CFGVAULT_VERSION)).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(page) != page.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

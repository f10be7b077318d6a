// Writes cfgvault's completion script for one shell (bash, zsh or fish), made
// from the command line's own catalogue, to the file named by the second
// argument.
#include "BashCompletion.h"
#include "CompletionModel.h"
#include "FishCompletion.h"
#include "ZshCompletion.h"
#include "cli/CommandCatalog.h"

#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s bash|zsh|fish OUTPUT\n", argv[0]);
        return 2;
    }
    const cfgvault::CommandCatalog catalog;
    const cfgvault::CompletionModel model(catalog);
    QString script;
    if (std::strcmp(argv[1], "bash") == 0) {
        script = cfgvault::bashCompletion(model);
    } else if (std::strcmp(argv[1], "zsh") == 0) {
        script = cfgvault::zshCompletion(model);
    } else if (std::strcmp(argv[1], "fish") == 0) {
        script = cfgvault::fishCompletion(model);
    } else {
        std::fprintf(stderr, "%s: unknown shell %s\n", argv[0], argv[1]);
        return 2;
    }
    QFile file(QFile::decodeName(argv[2]));
    const QByteArray bytes = script.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

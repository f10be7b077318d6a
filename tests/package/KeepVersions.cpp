// Keeps versions of hosts' configurations in the history of a store folder, as
// backup runs would: for tests of the installed program that need a history
// without a device. Usage: keep_versions STORE_FOLDER ALIAS...; each alias gets
// two versions.
#include "history/HistoryRepository.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s STORE_FOLDER ALIAS...\n", argv[0]);
        return 2;
    }
    try {
        cfgvault::HistoryRepository history(QFile::decodeName(argv[1]));
        // A run per alias and version, so that no two aliases share a version.
        int day = 0;
        for (int a = 2; a < argc; ++a) {
            for (int version = 1; version <= 2; ++version) {
                const QByteArray configuration =
                    "<m0n0wall><version>" + QByteArray::number(version) + "</version></m0n0wall>\n";
                history.commitRun(QDateTime(QDate(2026, 12, ++day), QTime(2, 0)),
                                  {{QString::fromUtf8(argv[a]), configuration, QString()}});
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Writes N values into its own section of the hosts key, one store handle per
// write, as handlers do. Used to check that two processes lose nothing.
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"

#include <QString>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString section = QString::fromUtf8(argv[1]);
    const int count = QString::fromUtf8(argv[2]).toInt();
    try {
        for (int i = 0; i < count; ++i) {
            cfgvault::SettingsStore store(cfgvault::HostsKeyPath);
            store.writeString(section, QStringLiteral("v%1").arg(i), QString::number(i));
            store.release();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

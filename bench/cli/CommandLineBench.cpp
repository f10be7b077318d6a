// The command line's overhead over the run it drives, against the local test
// device server:
//   cli_backup_ms               "cfgvault backup" over 200 hosts, the whole process
//   core_backup_ms              the window-free core run of the same hosts: the
//                               store read through the host repository, then DeviceRun
//   cli_backup_overhead_ratio   the first over the second
//   cli_start_ms                "cfgvault --version": what starting and ending the
//                               program costs, the bulk of the difference
// Rounds alternate between the two and the best round of each counts, so that
// other load on the machine weighs on neither side.

#include "cli/StoreRunSettings.h"
#include "model/HostRepository.h"
#include "runs/DeviceRun.h"
#include "runs/RunLogWriter.h"
#include "runs/RunSinkChain.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "support/device/DeviceServer.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int HostCount = 200;
constexpr int Rounds = 7;

// The run's front end doing no more than the run needs.
class CoreView : public RunSink {
public:
    void hostFinished(const HostOutcome& outcome) override { failed += !outcome.succeeded; }
    int failed = 0;
};

template <typename Work> double timeMs(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void storeHosts(const QString& hostPort, const QString& storePath) {
    SettingsStore sys(SysKeyPath);
    sys.writeString(QString(), QStringLiteral("Path"), storePath);
    sys.writeString(QString(), QStringLiteral("Logging"), QStringLiteral("1"));
    SettingsStore hosts(HostsKeyPath);
    StoreDatabase::Transaction transaction(hosts.database());
    for (int i = 0; i < HostCount; ++i) {
        const QString alias = QStringLiteral("fw%1").arg(i, 3, 10, QLatin1Char('0'));
        hosts.writeString(alias, QStringLiteral("Host"), hostPort);
        hosts.writeString(alias, QStringLiteral("User"), credentialTransform("admin", 1));
        hosts.writeString(alias, QStringLiteral("Pass"), credentialTransform("m0n0", 1));
        hosts.writeString(alias, QStringLiteral("Status"), QStringLiteral("ON"));
        hosts.writeString(alias, QStringLiteral("Https"), QStringLiteral("0"));
        hosts.writeString(alias, QStringLiteral("Reboot"), QStringLiteral("0"));
    }
    transaction.commit();
}

double coreRun() {
    return timeMs([] {
        const StoreRunSettings settings = StoreRunSettings::read();
        CoreView view;
        RunLogWriter log(settings);
        RunSinkChain events({&view, &log});
        DeviceRun(settings, events)
            .run(RunKind::Backup, DeviceRun::selected(RunKind::Backup, HostRepository::load()));
        if (view.failed != 0)
            std::fprintf(stderr, "the core run had %d failed hosts\n", view.failed);
    });
}

// The program run to its end; the number of lines it printed.
double commandRun(const QString& home, const QString& argument, qsizetype* lines) {
    return timeMs([&] {
        QProcess process;
        process.setWorkingDirectory(home);
        process.start(QStringLiteral(CFGVAULT_EXE), {argument});
        process.closeWriteChannel();
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            std::fprintf(stderr, "the command failed: %s\n",
                         process.readAllStandardError().constData());
        *lines = process.readAllStandardOutput().count('\n');
    });
}

double backupCommand(const QString& home) {
    qsizetype lines = 0;
    const double ms = commandRun(home, QStringLiteral("backup"), &lines);
    if (lines != HostCount)
        std::fprintf(stderr, "the command printed %d lines\n", int(lines));
    return ms;
}

} // namespace

int main() {
    QTemporaryDir home;
    qputenv("CFGVAULT_HOME", QFile::encodeName(home.path() + QStringLiteral("/home")));
    const QString storePath = home.path() + QStringLiteral("/store");
    QDir().mkpath(storePath);
    DeviceServer server;
    // About the size of a small appliance's configuration.
    server.setDefaultReply(DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>\n" +
                                           QByteArray(16 * 1024, 'x') + "\n</m0n0wall>\n"));
    storeHosts(server.hostPort(), storePath);

    // Warm-up: host folders made, caches filled; later runs replace the day's files.
    coreRun();
    backupCommand(home.path());

    double coreMs = 1e300, commandMs = 1e300, startMs = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        commandMs = std::min(commandMs, backupCommand(home.path()));
        coreMs = std::min(coreMs, coreRun());
        qsizetype lines = 0;
        startMs = std::min(startMs, commandRun(home.path(), QStringLiteral("--version"), &lines));
    }
    std::printf("cli_backup_ms: %.1f ms\n", commandMs);
    std::printf("core_backup_ms: %.1f ms\n", coreMs);
    std::printf("cli_backup_overhead_ratio: %.2f\n", commandMs / coreMs);
    std::printf("cli_start_ms: %.1f ms\n", startMs);
    return 0;
}

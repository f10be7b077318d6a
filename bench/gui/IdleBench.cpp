// What the program costs while it waits in the tray: CPU time per minute of wall
// time and resident memory, with 1,000 hosts and both schedules enabled.
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace cfgvault;

namespace {

constexpr int Hosts = 1000;
constexpr int MeasureSeconds = 20;

void seedStore(const QString& storeFolder) {
    StoreDatabase db;
    StoreDatabase::Transaction transaction(db);
    for (int i = 0; i < Hosts; ++i) {
        const auto key = db.createKey(HostsKeyPath + QStringLiteral("\\fw-%1").arg(i));
        db.writeValue(key, StoreValue::string("Host", QStringLiteral("127.0.0.1:%1").arg(1 + i)));
        db.writeValue(key, StoreValue::string("User", credentialTransform("admin", 1)));
        db.writeValue(key, StoreValue::string("Pass", credentialTransform("secret", 1)));
        db.writeValue(key, StoreValue::string("Status", "ON"));
        db.writeValue(key, StoreValue::string("Https", "0"));
        db.writeValue(key, StoreValue::string("Reboot", "1"));
    }
    const auto sys = db.createKey(SysKeyPath);
    // Both schedules on, at a minute that does not come during the measurement.
    const QTime later = QTime::currentTime().addSecs(6 * 3600);
    for (const char* prefix : {"D", "R"}) {
        db.writeValue(sys, StoreValue::string(QString(prefix) + "Scheduling", "1"));
        db.writeValue(sys,
                      StoreValue::string(QString(prefix) + "Hours", QString::number(later.hour())));
        db.writeValue(
            sys, StoreValue::string(QString(prefix) + "Minutes", QString::number(later.minute())));
    }
    db.writeValue(sys, StoreValue::string("Path", storeFolder));
    db.writeValue(sys, StoreValue::string("Logging", "1"));
    transaction.commit();
}

// CPU time of every thread of a process, in milliseconds, from the scheduler's
// nanosecond accounting (clock ticks would be far too coarse for an idle process).
double cpuMs(qint64 pid) {
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

// A figure of /proc/<pid>/status in MB: "VmRSS:" all resident memory, shared
// library pages included; "RssAnon:" the memory that is the program's own.
double statusMb(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct IdleFigures {
    double cpuMsPerMinute = 0;
    double rssMb = 0;
    double anonMb = 0;
};

// Starts a program offscreen in the store folder, lets it settle, and measures
// it while it waits.
IdleFigures measureIdle(const QString& executable, const QString& folder) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder);
    program.start(executable, {});
    if (!program.waitForStarted())
        return {};
    QThread::sleep(8); // start-up and the first load are not idle time
    const qint64 pid = program.processId();
    const double cpuBefore = cpuMs(pid);
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(MeasureSeconds);
    const double cpuAfter = cpuMs(pid);
    const double minutes = wall.elapsed() / 60000.0;
    IdleFigures figures{(cpuAfter - cpuBefore) / minutes, statusMb(pid, "VmRSS:"),
                        statusMb(pid, "RssAnon:")};
    program.kill();
    program.waitForFinished();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir storeFolder;
    seedStore(storeFolder.path());

    const IdleFigures cfgvault = measureIdle(CFGVAULT_EXE, storeFolder.path());
    const IdleFigures minimal = measureIdle(MINIMAL_TRAY_EXE, storeFolder.path());
    std::printf("idle_cpu_ms_per_min: %.1f ms\n", cfgvault.cpuMsPerMinute);
    std::printf("idle_rss_mb: %.1f MB\n", cfgvault.rssMb);
    std::printf("idle_rss_anon_mb: %.1f MB\n", cfgvault.anonMb);
    std::printf("minimal_tray_idle_rss_mb: %.1f MB\n", minimal.rssMb);
    std::printf("idle_rss_ratio_vs_minimal_tray: %.2f\n", cfgvault.rssMb / minimal.rssMb);
    return 0;
}

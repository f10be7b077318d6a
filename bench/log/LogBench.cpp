// Reloading a large log and one whole activation of the main window.
#include "gui/MainWindow.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace cfgvault;

namespace {

constexpr int LogLines = 1000000;
constexpr int Hosts = 1000;

// Lines are gathered in a buffer that is written out whenever it passes 1 MiB, so the whole log is
// never held in memory. That matters because the peak memory is read afterwards and would include
// it.
void writeLog(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk;
    for (int i = 0; i < LogLines; ++i) {
        // Ten entries, then a separator: indexes 10, 21, 32 and so on.
        if (i % 11 == 10) {
            chunk += logSeparatorLine().toUtf8();
        } else {
            chunk += QStringLiteral("12/15/26|22:%1:%2|[Inf] Download config from: 10.0.%3.%4:443 "
                                    "(fw-%5)  -  success.")
                         .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                         .arg(i / 250 % 250)
                         .arg(i % 250)
                         .arg(i % Hosts)
                         .toUtf8();
        }
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    // Writes the remainder that never reached the limit.
    file.write(chunk);
}

// Keeps the fastest round, the one least disturbed by other work on the machine. `rounds` must be
// at least 1, or the starting value 1e300 comes back.
template <typename Fn> double bestMs(int rounds, Fn&& fn) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        fn();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Stores hosts under the same names, fw-0 to fw-999, that the log entries carry. All of them go
// into one transaction, so the cost of a commit is paid once instead of per host.
void storeHosts() {
    StoreDatabase db;
    StoreDatabase::Transaction transaction(db);
    for (int i = 0; i < Hosts; ++i) {
        const auto key = db.createKey(HostsKeyPath + QStringLiteral("\\fw-%1").arg(i));
        db.writeValue(key, StoreValue::string(
                               "Host", QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250)));
        db.writeValue(key, StoreValue::string("User", credentialTransform("admin", 1)));
        db.writeValue(key, StoreValue::string("Pass", credentialTransform("secret", 1)));
        db.writeValue(key, StoreValue::string("Status", "ON"));
        db.writeValue(key, StoreValue::string("Https", "1"));
        db.writeValue(key, StoreValue::string("Reboot", "0"));
    }
    transaction.commit();
}

// Linux gives ru_maxrss in KiB, hence the division. It is a high-water mark that never falls, so
// the difference of two readings shows only growth beyond the earlier peak.
double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString log = logFilePath(dir.path());
    writeLog(log);

    // Taken after the log is written and before the model exists, so that the growth belongs to
    // the reloads.
    const double rssBefore = peakRssMb();
    LogTableModel model;
    const double reloadMs = bestMs(5, [&] { model.reload(log); });
    const double rssAfter = peakRssMb();
    // Touch the rows a screen shows, as the view does.
    for (int r = 1; r <= 30; ++r)
        (void)model.cell(2, r);

    // This time includes starting the process, not only counting the lines.
    const double wcMs = bestMs(5, [&] {
        QProcess wc;
        wc.start("wc", {"-l", log});
        wc.waitForFinished(-1);
    });

    storeHosts();
    {
        // The inner block ends this store's life before the window is built. Path names the folder
        // that holds the generated log.
        SettingsStore sys(SysKeyPath);
        sys.writeString("", "Path", dir.path());
    }
    MainWindow form;
    const double activationMs = bestMs(3, [&] { form.activate(); });

    std::printf("log_reload_ms: %.1f ms\n", reloadMs);
    std::printf("log_reload_ratio_vs_wc: %.2f\n", reloadMs / wcMs);
    std::printf("activation_ms: %.1f ms\n", activationMs);
    std::printf("log_reload_peak_rss_mb: %.1f MB\n", rssAfter);
    std::printf("log_reload_rss_growth_mb: %.1f MB\n", rssAfter - rssBefore);
    return 0;
}

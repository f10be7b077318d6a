// Export and import of a settings file of 1,000 hosts, each against plain file I/O
// of the same size in the same run:
//   export_1000_hosts_ms   store to file (read the tree, format, write beside the
//                          target, flush to disk, rename)
//   export_ratio_vs_write  against writing the same bytes to a file and flushing it
//                          to disk
//   import_1000_hosts_ms   file to store (read, check, and replace the 1,000 hosts
//                          in one transaction)
//   import_ratio_vs_read   against reading a file of the same size
// and, to show where the import's time goes, its two halves and its ratio to the
// durable write above.
#include "settingsfile/SettingsFile.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <unistd.h>

using namespace cfgvault;

namespace {

constexpr int Hosts = 1000;
constexpr int Rounds = 7;

void fillStore(StoreDatabase& db) {
    StoreDatabase::Transaction transaction(db);
    const auto sys = db.createKey(SysKeyPath);
    for (const char* name : {"DHours", "DMinutes", "DSchedMenu", "DScheduling", "DTries", "Logging",
                             "Minimized", "Path", "RHours", "RMinutes", "Start"})
        db.writeValue(sys, StoreValue::string(name, "1"));
    for (int i = 0; i < Hosts; ++i) {
        const auto host =
            db.createKey(HostsKeyPath + QStringLiteral("\\firewall-%1").arg(i, 4, 10, QChar('0')));
        db.writeValue(host,
                      StoreValue::string("Host", QStringLiteral("192.0.2.%1:8443").arg(i % 250)));
        db.writeValue(host, StoreValue::string("User", QStringLiteral("admin%1").arg(i)));
        db.writeValue(host,
                      StoreValue::string(
                          "Pass", credentialTransform(QString::fromUtf8("p\xc3\xa9ss word"), 1)));
        db.writeValue(host, StoreValue::string("Status", "ON"));
        db.writeValue(host, StoreValue::string("Https", "1"));
        db.writeValue(host, StoreValue::string("Reboot", "0"));
    }
    transaction.commit();
}

// The median of several rounds, in milliseconds.
template <typename Fn> double medianMs(Fn&& fn) {
    std::vector<double> times;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void plainWrite(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QByteArray plainRead(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return file.readAll();
}

} // namespace

int main() {
    QTemporaryDir dir;
    StoreDatabase db(dir.filePath("store.db"));
    fillStore(db);
    const QString exported = dir.filePath("settings.cvx");
    const QString plain = dir.filePath("plain.bin");

    const double exportMs = medianMs([&] { exportSettingsFile(db, exported); });
    const QByteArray bytes = plainRead(exported);
    const double writeMs = medianMs([&] { plainWrite(plain, bytes); });

    qsizetype readSize = 0;
    const double importMs = medianMs([&] { applySettings(db, readSettingsFile(exported)); });
    const double readMs = medianMs([&] { readSize += plainRead(plain).size(); });
    ParsedSettings parsed;
    const double parseMs = medianMs([&] { parsed = readSettingsFile(exported); });
    const double applyMs = medianMs([&] { applySettings(db, parsed); });
    if (readSize != bytes.size() * Rounds ||
        db.subkeyNames(db.findKey(HostsKeyPath)).size() != Hosts)
        std::fprintf(stderr, "the benchmark did not read or import what it wrote\n");

    std::printf("export_1000_hosts_ms: %.2f ms\n", exportMs);
    std::printf("export_ratio_vs_write: %.2f\n", exportMs / writeMs);
    std::printf("import_1000_hosts_ms: %.2f ms\n", importMs);
    std::printf("import_ratio_vs_read: %.2f\n", importMs / readMs);
    // Where the import's time goes: reading and checking the file, then the one
    // durable store transaction; and the import against a durable write of the size.
    std::printf("import_read_check_1000_hosts_ms: %.2f ms\n", parseMs);
    std::printf("import_apply_1000_hosts_ms: %.2f ms\n", applyMs);
    std::printf("import_ratio_vs_write: %.2f\n", importMs / writeMs);
    return 0;
}

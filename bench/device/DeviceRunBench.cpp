// Figures of the backup run against the local test device server:
//   backup_run_ms_per_host                  a run over 200 hosts, per host
//   backup_run_overhead_ratio               that run against bare libcurl posts of the same form
//   backup_run_memory_store_overhead_ratio  the same with the store folder in memory (/dev/shm),
//                                           which leaves out the disk's sync of every file
//   dead_host_ms                            one host refusing connections, retry limit 2
// Rounds alternate between the contenders and the best round of each counts,
// so that other load on the machine weighs on neither side.

#include "device/DeviceRequest.h"
#include "model/HostRepository.h"
#include "runs/DeviceRun.h"
#include "runs/RunLogWriter.h"
#include "runs/RunSettingsSource.h"
#include "runs/RunSinkChain.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingPort.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int HostCount = 200;
constexpr int Rounds = 5;

// The window's side of a run, doing as little as the window would.
class BenchView : public RunSink, public RunSettingsSource {
public:
    explicit BenchView(QString store) : m_store(std::move(store)) {}
    void attemptSucceeded(const Host&, const QByteArray& body, int) override { m_memo = body; }
    bool loggingEnabled() const override { return true; }
    QString retryLimitText(RunKind) const override { return QStringLiteral("2"); }
    QString storePath() const override { return m_store; }
    DateTimeFormats timeFormats() const override { return DateTimeFormats::fallback(); }

private:
    QString m_store;
    QByteArray m_memo;
};

template <typename Work> double timeMs(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// The run's post with nothing around it: the same headers and body, one
// handle and one new connection per request.
// `durableFolder`: when given, each answer is also written as a run writes it:
// to a file in that folder, synced and renamed into place.
void barePosts(const QString& hostPort, const QString& durableFolder = QString()) {
    const QByteArray url = ("http://" + hostPort + "/diag_backup.php").toUtf8();
    const QByteArray boundary = DeviceRequest::boundaryAt(QDateTime::currentDateTime());
    const QByteArray body = DeviceRequest::formBody(DeviceForm::backup(), boundary);
    const QByteArray contentType = "Content-Type: multipart/form-data; boundary=" + boundary;
    for (int i = 0; i < HostCount; ++i) {
        CURL* h = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, contentType.constData());
        headers = curl_slist_append(headers, "Accept: text/html, */*");
        headers = curl_slist_append(headers, "Authorization: Basic YWRtaW46bTBuMA==");
        headers = curl_slist_append(headers, "Connection: close");
        headers = curl_slist_append(headers, "Expect:");
        QByteArray received;
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
        if (curl_easy_perform(h) != CURLE_OK)
            std::fprintf(stderr, "a bare post failed\n");
        if (!durableFolder.isEmpty()) {
            QSaveFile file(durableFolder + QStringLiteral("/answer-%1.xml").arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(received) != received.size() ||
                !file.commit())
                std::fprintf(stderr, "a bare write failed\n");
        }
        curl_easy_cleanup(h);
        curl_slist_free_all(headers);
    }
}

// A backup run over the hosts into one store folder. Runs read each host from
// the store as they attempt it, so the hosts go there first.
struct StoreRun {
    StoreRun(const QString& store, const QList<Host>& hosts,
             const std::atomic<bool>* cancel = nullptr)
        : view(store), log(view), events({&view, &log}), run(view, events, {}, cancel),
          hosts(hosts) {
        for (const Host& host : hosts)
            HostRepository::save(host);
    }
    double once(int hostsAtOnce = 1) {
        const double ms = timeMs([&] { run.run(RunKind::Backup, hosts, hostsAtOnce); });
        if (run.errorCount() != 0)
            std::fprintf(stderr, "the run had %d errors\n", run.errorCount());
        return ms;
    }
    BenchView view;
    RunLogWriter log;
    RunSinkChain events;
    DeviceRun run;
    QList<Host> hosts;
};

} // namespace

int main() {
    // The benchmark's own store of hosts, never the user's.
    QTemporaryDir home;
    qputenv("CFGVAULT_HOME", QFile::encodeName(home.path()));
    DeviceServer server;
    // About the size of a small appliance's configuration.
    server.setDefaultReply(DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall>\n" +
                                           QByteArray(16 * 1024, 'x') + "\n</m0n0wall>\n"));
    QList<Host> hosts;
    for (int i = 0; i < HostCount; ++i) {
        hosts.push_back(Host{QStringLiteral("fw%1").arg(i, 3, 10, QLatin1Char('0')),
                             server.hostPort(), "admin", "m0n0", "ON", "0", "0", ""});
    }

    QTemporaryDir diskStore;
    StoreRun disk(diskStore.path(), hosts);
    std::unique_ptr<QTemporaryDir> memoryStore;
    if (QDir(QStringLiteral("/dev/shm")).exists())
        memoryStore =
            std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/cfgvault-bench-XXXXXX"));
    std::unique_ptr<StoreRun> memory;
    if (memoryStore && memoryStore->isValid())
        memory = std::make_unique<StoreRun>(memoryStore->path(), hosts);

    // Warm-up: host folders made, caches filled; every later run replaces the day's files.
    disk.once();
    if (memory)
        memory->once();
    barePosts(server.hostPort());

    double diskMs = 1e300, memoryMs = 1e300, bareMs = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        diskMs = std::min(diskMs, disk.once());
        bareMs = std::min(bareMs, timeMs([&] { barePosts(server.hostPort()); }));
        if (memory)
            memoryMs = std::min(memoryMs, memory->once());
    }

    RefusingPort refusing;
    StoreRun dead(diskStore.path(),
                  {Host{"dead", refusing.hostPort(), "", "", "ON", "0", "0", ""}});
    std::vector<double> deadMs;
    for (int i = 0; i < 21; ++i)
        deadMs.push_back(timeMs([&] { dead.run.run(RunKind::Backup, dead.hosts); }));
    std::sort(deadMs.begin(), deadMs.end());

    // The same durable work as a run: each answer synced and renamed into place.
    QTemporaryDir bareFolder;
    double durableBareMs = 1e300;
    for (int round = 0; round < Rounds; ++round)
        durableBareMs = std::min(durableBareMs,
                                 timeMs([&] { barePosts(server.hostPort(), bareFolder.path()); }));

    // Hosts that take 50 ms to answer, one at a time and sixteen at once.
    DeviceServer slowServer;
    DeviceReply slow = DeviceReply::ok("<?xml version=\"1.0\"?>\n<m0n0wall/>\n");
    slow.delay = std::chrono::milliseconds(50);
    slowServer.setDefaultReply(slow);
    QList<Host> slowHosts;
    for (int i = 0; i < HostCount; ++i)
        slowHosts.push_back(Host{QStringLiteral("slow%1").arg(i, 3, 10, QLatin1Char('0')),
                                 slowServer.hostPort(), "admin", "m0n0", "ON", "0", "0", ""});
    QTemporaryDir slowStore;
    StoreRun slowRun(slowStore.path(), slowHosts);
    const double oneAtATimeMs = slowRun.once(1);
    const double sixteenAtOnceMs = slowRun.once(16);

    // From a cancel to the run's end while every attempt hangs.
    DeviceServer stallServer;
    stallServer.setDefaultReply(DeviceReply::stall());
    QList<Host> stuckHosts;
    for (int i = 0; i < 16; ++i)
        stuckHosts.push_back(Host{QStringLiteral("stuck%1").arg(i), stallServer.hostPort(), "admin",
                                  "m0n0", "ON", "0", "0", ""});
    std::vector<double> cancelMs;
    for (int round = 0; round < 5; ++round) {
        std::atomic<bool> cancel{false};
        QTemporaryDir stuckStore;
        StoreRun stuck(stuckStore.path(), stuckHosts, &cancel);
        stallServer.clearRequests();
        Clock::time_point cancelledAt;
        std::thread runThread([&] { stuck.once(16); });
        while (stallServer.requestCount() < 16)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancelledAt = Clock::now();
        cancel = true;
        runThread.join();
        cancelMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - cancelledAt).count());
    }
    std::sort(cancelMs.begin(), cancelMs.end());

    std::printf("backup_run_ms_per_host: %.3f ms\n", diskMs / HostCount);
    std::printf("backup_run_durable_overhead_ratio: %.2f\n", diskMs / durableBareMs);
    std::printf("parallel_run_speedup: %.1f\n", oneAtATimeMs / sixteenAtOnceMs);
    std::printf("cancel_latency_ms: %.1f ms\n", cancelMs[cancelMs.size() / 2]);
    std::printf("backup_run_overhead_ratio: %.2f\n", diskMs / bareMs);
    if (memory)
        std::printf("backup_run_memory_store_overhead_ratio: %.2f\n", memoryMs / bareMs);
    std::printf("dead_host_ms: %.3f ms\n", deadMs[deadMs.size() / 2]);
    return 0;
}

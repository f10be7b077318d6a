// What a very large configuration costs in memory and in the window's
// responsiveness, against the local test device server:
//   backup_200mb_peak_rss_mb   the peak resident memory of "cfgvault backup" of one
//                              host answering 200 MB, history on, above the same
//                              command backing up a small configuration (the worst
//                              of the first backup, which records a version, and a
//                              second one, which finds it unchanged)
//   backup_small_peak_rss_mb   the peak of that command with a small configuration
//   diff_200mb_peak_rss_mb     "cfgvault diff" of two such versions, above idle
//   gui_stall_max_ms_200mb_backup   the longest the window's event loop goes
//                              without turning while it backs the host up
#include "gui/MainWindow.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "support/WindowRunStall.h"
#include "support/device/DeviceServer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

constexpr qsizetype LargeBytes = qsizetype(200) << 20;

// A configuration of `bytes` bytes or a little more: many lines of rules, so
// that versions differ line by line as real ones do.
QByteArray configuration(qsizetype bytes, int variant) {
    QByteArray text = "<?xml version=\"1.0\"?>\n<m0n0wall>\n";
    text.reserve(bytes + 256);
    for (int rule = 0; text.size() < bytes; ++rule)
        text += "\t<rule><descr>rule " + QByteArray::number(rule) + " of variant " +
                QByteArray::number(rule % 1000 == 0 ? variant : 0) + "</descr></rule>\n";
    return text + "</m0n0wall>\n";
}

void storeHost(const QString& hostPort, const QString& storePath) {
    SettingsStore sys(SysKeyPath);
    sys.writeString(QString(), QStringLiteral("Path"), storePath);
    sys.writeString(QString(), QStringLiteral("Logging"), QStringLiteral("1"));
    sys.writeString(QString(), QStringLiteral("History"), QStringLiteral("1"));
    SettingsStore hosts(HostsKeyPath);
    hosts.writeString(QStringLiteral("fw1"), QStringLiteral("Host"), hostPort);
    hosts.writeString(QStringLiteral("fw1"), QStringLiteral("User"),
                      credentialTransform("admin", 1));
    hosts.writeString(QStringLiteral("fw1"), QStringLiteral("Pass"),
                      credentialTransform("m0n0", 1));
    hosts.writeString(QStringLiteral("fw1"), QStringLiteral("Status"), QStringLiteral("ON"));
    hosts.writeString(QStringLiteral("fw1"), QStringLiteral("Https"), QStringLiteral("0"));
    hosts.writeString(QStringLiteral("fw1"), QStringLiteral("Reboot"), QStringLiteral("0"));
}

// Starts the commands from a small process forked before anything large is
// allocated: a child's peak resident memory counts what it shared with its
// parent when it was made, and this process comes to hold the device's 200 MB
// answers. Asked over a pipe with the arguments, it answers with the exit
// status and the peak in KiB.
class Spawner {
public:
    Spawner() {
        int ask[2], answer[2];
        if (::pipe(ask) != 0 || ::pipe(answer) != 0)
            std::abort();
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ask[1]);
            ::close(answer[0]);
            serve(ask[0], answer[1]);
            ::_exit(0);
        }
        ::close(ask[0]);
        ::close(answer[1]);
        m_ask = ask[1];
        m_answer = answer[0];
    }
    ~Spawner() {
        ::close(m_ask);
        ::close(m_answer);
        ::waitpid(m_child, nullptr, 0);
    }

    // The command run to its end; its peak resident memory in MiB, or -1 when
    // it ended with another exit status than `expectedStatus`.
    double peakRssMb(const QStringList& arguments, int expectedStatus = 0) {
        const QByteArray line = arguments.join(QLatin1Char('\t')).toUtf8() + '\n';
        long reply[2] = {-1, 0};
        if (::write(m_ask, line.constData(), size_t(line.size())) != line.size() ||
            ::read(m_answer, reply, sizeof reply) != sizeof reply || reply[0] != expectedStatus) {
            std::fprintf(stderr, "cfgvault %s failed\n", qPrintable(arguments.join(' ')));
            return -1;
        }
        return double(reply[1]) / 1024.0;
    }

private:
    static void serve(int ask, int answer) {
        FILE* requests = ::fdopen(ask, "r");
        char* line = nullptr;
        size_t capacity = 0;
        while (::getline(&line, &capacity, requests) > 0) {
            std::vector<char*> argv{const_cast<char*>(CFGVAULT_EXE)};
            for (char* word = std::strtok(line, "\t\n"); word; word = std::strtok(nullptr, "\t\n"))
                argv.push_back(word);
            argv.push_back(nullptr);
            long reply[2] = {-1, 0};
            pid_t child = 0;
            // The command's result lines would mix with the figures.
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init(&quiet);
            posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            const int spawned =
                posix_spawn(&child, CFGVAULT_EXE, &quiet, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&quiet);
            if (spawned == 0) {
                int status = 0;
                struct rusage usage {};
                if (::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
                    reply[0] = WEXITSTATUS(status);
                    reply[1] = usage.ru_maxrss;
                }
            }
            if (::write(answer, reply, sizeof reply) != sizeof reply)
                break;
        }
    }

    pid_t m_child = -1;
    int m_ask = -1;
    int m_answer = -1;
};

double guiStallMs() {
    MainWindow window;
    window.activate();
    return double(bench::longestStallDuringBackup(window));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("CFGVAULT_HOME", QFile::encodeName(home.path() + QStringLiteral("/home")));
    Spawner commands;
    QApplication application(argc, argv);
    const QString storePath = home.path() + QStringLiteral("/store");
    QDir().mkpath(storePath);
    DeviceServer server;
    storeHost(server.hostPort(), storePath);
    const QStringList backup{QStringLiteral("backup")};

    server.setDefaultReply(DeviceReply::ok(configuration(16 * 1024, 0)));
    const double idle = commands.peakRssMb(backup);
    server.setDefaultReply(DeviceReply::ok(configuration(LargeBytes, 1)));
    const double first = commands.peakRssMb(backup);
    const double again = commands.peakRssMb(backup);
    server.setDefaultReply(DeviceReply::ok(configuration(LargeBytes, 2)));
    const double changed = commands.peakRssMb(backup);
    // Versions this large are not compared: the command says so, with exit status 1.
    const double diff = commands.peakRssMb({QStringLiteral("diff"), QStringLiteral("fw1")}, 1);
    server.setDefaultReply(DeviceReply::ok(configuration(LargeBytes, 3)));
    const double stall = guiStallMs();

    if (idle < 0 || first < 0 || again < 0 || changed < 0)
        return 1;
    std::printf("backup_small_peak_rss_mb: %.1f MiB\n", idle);
    std::printf("backup_200mb_peak_rss_mb: %.1f MiB\n", std::max({first, again, changed}) - idle);
    std::printf("diff_200mb_peak_rss_mb: %.1f MiB\n", diff < 0 ? -1.0 : diff - idle);
    std::printf("gui_stall_max_ms_200mb_backup: %.0f ms\n", stall);
    return 0;
}

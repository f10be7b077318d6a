// How long the window's event loop goes without turning while a backup run
// waits on devices that take 2 seconds to answer: a zero-interval timer counts
// the gaps between its turns.
#include "gui/MainWindow.h"
#include "runs/RunController.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"
#include "support/WindowRunStall.h"
#include "support/device/DeviceServer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace cfgvault;

namespace {

// Every host points at the one slow device, so a run that took them in turn would wait about 3 x 2
// = 6 seconds in all.
constexpr int Hosts = 3;

// Writes the hosts and the run's settings inside one transaction, committed as the last step. User
// and Pass go through credentialTransform before they are stored; the other values are written as
// they are.
void seedStore(const QString& hostPort, const QString& storeFolder) {
    StoreDatabase db;
    StoreDatabase::Transaction transaction(db);
    for (int i = 0; i < Hosts; ++i) {
        const auto key = db.createKey(HostsKeyPath + QStringLiteral("\\fw-%1").arg(i));
        db.writeValue(key, StoreValue::string("Host", hostPort));
        db.writeValue(key, StoreValue::string("User", credentialTransform("admin", 1)));
        db.writeValue(key, StoreValue::string("Pass", credentialTransform("secret", 1)));
        db.writeValue(key, StoreValue::string("Status", "ON"));
        db.writeValue(key, StoreValue::string("Https", "0"));
        db.writeValue(key, StoreValue::string("Reboot", "0"));
    }
    const auto sys = db.createKey(SysKeyPath);
    db.writeValue(sys, StoreValue::string("Path", storeFolder));
    db.writeValue(sys, StoreValue::string("Logging", "1"));
    transaction.commit();
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before any widget, so it is made ahead of the window.
    QApplication application(argc, argv);
    test::DeviceServer device;
    test::DeviceReply slow = test::DeviceReply::ok();
    slow.delay = std::chrono::milliseconds(2000);
    device.setDefaultReply(slow);
    QTemporaryDir storeFolder;
    // The device is made first because its address is stored with each host, and the store is
    // filled before the window is built so that the backup has hosts to run over.
    seedStore(device.hostPort(), storeFolder.path());

    MainWindow window;
    window.activate();
    const qint64 longestGapMs = bench::longestStallDuringBackup(window);
    std::printf("gui_stall_max_ms_during_run: %lld ms\n", static_cast<long long>(longestGapMs));
    return 0;
}

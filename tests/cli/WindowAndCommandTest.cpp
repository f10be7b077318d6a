// The window's runs and the command line's runs side by side: they never overlap,
// whichever starts first, and they write the same log lines.
#include "gui/MainWindow.h"
#include "log/ActivityLog.h"
#include "platform/FieldText.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"
#include "support/device/DeviceServer.h"
#include "support/device/RefusingPort.h"
#include "support/device/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace cfgvault;
using namespace cfgvault::test;
using test::DeviceReply;
using test::DeviceServer;

namespace {

void startCommand(QProcess& process, const QStringList& arguments) {
    process.setWorkingDirectory(QDir::currentPath());
    process.start(CFGVAULT_EXE, arguments);
    process.closeWriteChannel();
}

// A gate the device server's answers wait at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

class WindowAndCommandTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<DeviceServer> m_device;
    std::unique_ptr<test::RefusingPort> m_dead;
    std::unique_ptr<MainWindow> m_form;
    QString m_store;

    QStringList logLines() const {
        QFile file(logFilePath(m_store));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }

private slots:
    void init() {
        m_home = std::make_unique<test::TempHome>();
        QDir::setCurrent(m_home->path());
        m_store = m_home->path() + "/backups";
        QDir().mkpath(m_store);
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_device = std::make_unique<DeviceServer>();
        m_dead = std::make_unique<test::RefusingPort>();
        setSys("Path", m_store);
        setSys("Logging", "1");
        storeHost({.alias = "fw0",
                   .host = m_dead->hostPort(),
                   .pass = "s3cret-pw"}); // fails first: the window shows its error box
        storeHost({.alias = "fw1", .host = m_device->hostPort(), .pass = "s3cret-pw"});
        m_form = std::make_unique<MainWindow>();
        m_form->activate();
    }
    void cleanup() {
        m_form.reset();
        m_dead.reset();
        m_device.reset();
        m_dialogs.reset();
        m_home.reset();
    }

    void aCommandIsRefusedWhileTheWindowRuns() {
        // The window's run stands in its error box for fw0 while the command tries.
        int exitCode = -1;
        QByteArray error;
        int requestsMeanwhile = -1;
        m_dialogs->onMessage = [&](const test::ScriptedDialogs::Shown&) {
            if (exitCode != -1)
                return;
            QProcess command;
            startCommand(command, {"backup"});
            QVERIFY(command.waitForFinished(60000));
            exitCode = command.exitCode();
            error = command.readAllStandardError();
            requestsMeanwhile = m_device->requestCount();
        };
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(exitCode, 2);
        QCOMPARE(error, QByteArray("cfgvault: another run is in progress\n"));
        QCOMPARE(requestsMeanwhile, 0);
        QCOMPARE(m_device->requestCount(), 1); // the window's own request for fw1
    }

    void theWindowIsRefusedWhileACommandRuns() {
        Gate gate;
        m_device->setHandler([&](const test::RecordedRequest&) {
            gate.wait();
            return DeviceReply::ok();
        });
        QProcess command;
        startCommand(command, {"backup", "fw1"});
        // The command holds the lock from before its request until it ends.
        QTRY_COMPARE_WITH_TIMEOUT(m_device->requestCount(), 1, 60000);
        control<QPushButton>(*m_form, "backupButton")->click();
        m_form->reboot(MainWindow::RunTarget::AllHosts);
        gate.open();
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 0);

        QCOMPARE(m_dialogs->messages.size(), 2);
        for (const auto& shown : m_dialogs->messages) {
            QCOMPARE(shown.text, QString("Another run is in progress."));
            QCOMPARE(shown.caption, QString("Error"));
        }
        QCOMPARE(m_device->requestCount(), 1);
        QCOMPARE(logLines().size(), 2); // the command's entry and separator only
    }

    void theCommandWritesTheWindowsLogLines() {
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        const QStringList window = logLines();
        QFile::remove(logFilePath(m_store));
        QProcess command;
        startCommand(command, {"backup"});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 1); // fw0 failed
        const QStringList commandLines = logLines();

        QCOMPARE(window.size(), 3);
        QCOMPARE(commandLines.size(), window.size());
        for (int i = 0; i < window.size(); ++i) {
            QCOMPARE(getField(commandLines[i], '|', 3), getField(window[i], '|', 3));
            QCOMPARE(commandLines[i].count('|'), window[i].count('|'));
        }
        QVERIFY(commandLines[0].endsWith("[Err] Download config from: " + m_dead->hostPort() +
                                         ", check host configuration (fw0)."));
        QCOMPARE(commandLines[2], logSeparatorLine());
    }

    // The window's backups are recorded as the commands' are, for "status" to
    // read: each host's outcome, a failure with its reason.
    void theWindowsBackupsAreRecordedForStatus() {
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QProcess command;
        startCommand(command, {"status", "--json"});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 1); // fw0 failed
        const QJsonArray hosts = QJsonDocument::fromJson(command.readAllStandardOutput()).array();
        QCOMPARE(hosts.size(), 2);
        const QJsonObject failed = hosts[0].toObject();
        QCOMPARE(failed["alias"].toString(), QString("fw0"));
        QCOMPARE(failed["result"].toString(), QString("failed"));
        QVERIFY(!failed["reason"].toString().isEmpty());
        QCOMPARE(hosts[1].toObject()["alias"].toString(), QString("fw1"));
        QCOMPARE(hosts[1].toObject()["result"].toString(), QString("ok"));
        QCOMPARE(hosts[1].toObject()["good"].toBool(), true);
    }

    // A key pinned by a command while the window was open holds the window's
    // next run: the device that now presents another key gets no byte of a
    // request, so no credential, and the pinned key stays.
    void aKeyACommandPinnedHoldsTheWindowsRun() {
        DeviceServer tls(DeviceServer::Transport::Https);
        storeHost({.alias = "tls", .host = tls.hostPort(), .https = "1", .pass = "s3cret-pw"});
        m_form->activate(); // the window's list holds the host with no pin yet
        QProcess command;
        startCommand(command, {"backup", "tls"});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 0);
        const QString pinned = hostValue("tls", "Pin");
        QCOMPARE(pinned, tls.pin());

        const TestCertificate impostor = TestCertificate::selfSigned();
        tls.useCertificate(impostor.key(), impostor.certificate());
        tls.clearRequests();
        m_dialogs->onMessage = [](const test::ScriptedDialogs::Shown&) {};
        control<QPushButton>(*m_form, "backupButton")->click();
        QVERIFY(waitForRun(*m_form));
        QCOMPARE(tls.requestCount(), 0);
        QVERIFY(!tls.sawAuthorization());
        QCOMPARE(hostValue("tls", "Pin"), pinned);
    }
};

QTEST_MAIN(WindowAndCommandTest)
#include "WindowAndCommandTest.moc"

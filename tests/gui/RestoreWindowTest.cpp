// The History window's "Restore to device…": offered for one selected version
// while no run is in progress, its question, and the restore that follows a
// yes (and only a yes), against a m0n0wall test device.
#include "gui/HistoryVersionModel.h"
#include "gui/HistoryWindow.h"
#include "gui/MainWindow.h"
#include "history/HistoryRepository.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"
#include "support/device/DeviceServer.h"
#include "support/device/MonowallDevice.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// The two configurations differ in the <descr> line alone. Restoring this one over the other takes
// one line out and puts one in, which is the count the question has to show.
const QByteArray KeptVersion = "<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<version>1.6</version>\n"
                               "\t<descr>kept</descr>\n</m0n0wall>\n";
const QByteArray OnTheDevice = "<?xml version=\"1.0\"?>\n<m0n0wall>\n\t<version>1.6</version>\n"
                               "\t<descr>changed on the device</descr>\n</m0n0wall>\n";

} // namespace

// Each test has a real store with one kept version and a test device that holds a different
// configuration, and works through the window's own button. The result is read from the device,
// not just from the window.
class RestoreWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<DeviceServer> m_server;
    std::unique_ptr<MonowallDevice> m_device;
    std::unique_ptr<MainWindow> m_form;
    QString m_store;

    // Counts uploads from the recorded requests by their form field. This is independent of the
    // device's own restore count, so an upload that the device did not take as a restore would
    // still be seen.
    int uploadsSeen() const {
        int uploads = 0;
        for (const RecordedRequest& request : m_server->requests())
            uploads += request.body.contains("name=\"conffile\"") ? 1 : 0;
        return uploads;
    }

    // Returns null if the versions are not loaded within 20 seconds, so callers have to check the
    // pointer before using it.
    HistoryWindow* openHistory() {
        HistoryWindow* history = m_form->openHistory("fw1");
        if (!QTest::qWaitFor([history] { return !history->isLoading(); }, 20000))
            return nullptr;
        return history;
    }

private slots:
    void init() {
        m_home = std::make_unique<TempHome>();
        QDir::setCurrent(m_home->path());
        m_store = m_home->path() + "/backups";
        QDir().mkpath(m_store);
        m_dialogs = std::make_unique<ScriptedDialogs>();
        // The server comes first: the device is built on it, and the stored host needs its
        // address.
        m_server = std::make_unique<DeviceServer>();
        m_device = std::make_unique<MonowallDevice>(*m_server);
        m_device->setConfiguration(OnTheDevice);
        setSys("Path", m_store);
        setSys("Logging", "1");
        storeHost({.alias = "fw1", .host = m_server->hostPort(), .pass = "s3cret-pw"});
        // The version is filed under "fw1", the alias of the stored host, which is also the name
        // openHistory() asks for.
        HistoryRepository(m_store).commitRun(QDateTime(QDate(2026, 12, 1), QTime(2, 0)),
                                             {{"fw1", KeptVersion, {}}});
        // The window comes last, because activate() loads the path and the host set above.
        m_form = std::make_unique<MainWindow>();
        m_form->activate();
    }
    void cleanup() {
        // Taken down in reverse: the window before the device it talks to, the device before its
        // server, and the home folder last.
        m_form.reset();
        m_device.reset();
        m_server.reset();
        m_dialogs.reset();
        m_home.reset();
    }

    // Offered for exactly one selected version, and not while a run goes on:
    // the question, asked during the restore's run, finds it disabled.
    void theButtonAsksWithTheCountAndTheRebootAndANoSendsNothing() {
        HistoryWindow* history = openHistory();
        QVERIFY(history);
        QPushButton* button = history->restoreButton;
        QCOMPARE(button->text(), QStringLiteral("Restore to device\u2026"));
        QCOMPARE(button->accessibleName(), button->text());
        QVERIFY(button->isEnabled()); // the newest version is selected
        history->versionList->clearSelection();
        QVERIFY(!button->isEnabled());
        history->versionList->setCurrentIndex(history->versions->index(0, 0));
        QVERIFY(button->isEnabled());

        // Starts as true, so the check below also fails if the question never came up.
        bool enabledDuringRun = true;
        m_dialogs->onMessage = [&](const ScriptedDialogs::Shown&) {
            enabledDuringRun = button->isEnabled();
        };
        // The answer has to be queued before the click, since the question is asked while the run
        // goes on.
        m_dialogs->answers.push_back(Dialogs::Answer::No);
        button->click();
        // The click only starts the run and returns; everything checked after waitForRun() depends
        // on that wait.
        QVERIFY(m_form->runInProgress());
        QVERIFY(waitForRun(*m_form));

        QCOMPARE(m_dialogs->messages.size(), 1);
        const QString question = m_dialogs->messages.first().text;
        // One line added and one removed make "2 lines change". The sign before the second 1 is
        // the real minus sign U+2212, not a hyphen.
        QVERIFY2(question.contains("2 lines change (+1 \u22121)"), qPrintable(question));
        QVERIFY2(question.contains("The device reboots by itself after the restore."),
                 qPrintable(question));
        QCOMPARE(m_dialogs->messages.first().buttons, Dialogs::Buttons::YesNo);
        QVERIFY(!enabledDuringRun);
        QCOMPARE(m_device->restoresReceived(), 0);
        QCOMPARE(uploadsSeen(), 0);
        QVERIFY(m_server->requestCount() > 0); // the backup before the question
        QCOMPARE(m_device->configuration(), OnTheDevice);
        // The window lists the version the backup kept, and offers the restore again.
        QVERIFY(QTest::qWaitFor([history] { return !history->isLoading(); }, 20000));
        // One version was committed in init(), and the backup before the question added the
        // device's differing configuration.
        QCOMPARE(history->versions->rowCount(), 2);
        QVERIFY(button->isEnabled());
    }

    // A yes restores: the device holds the version.
    void aYesRestoresTheVersion() {
        HistoryWindow* history = openHistory();
        QVERIFY(history);
        m_dialogs->answers.push_back(Dialogs::Answer::Yes);
        history->restoreButton->click();
        QVERIFY(waitForRun(*m_form));

        // The question is the one message: a restore that succeeds shows no other.
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_device->restoresReceived(), 1);
        // The device must hold the kept version byte for byte.
        QCOMPARE(m_device->configuration(), KeptVersion);
    }
};

QTEST_MAIN(RestoreWindowTest)
#include "RestoreWindowTest.moc"

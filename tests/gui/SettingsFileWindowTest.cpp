// "Save settings" and "Load settings" through the real window and scripted dialogs.
#include "gui/MainWindow.h"
#include "platform/Autostart.h"
#include "settingsfile/SettingsFile.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

const QByteArray kOtherSetUp = "REGEDIT4\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\r\n"
                               "\"DHours\"=\"06\"\r\n"
                               "\"RTries\"=\"5\"\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\edge]\r\n"
                               "\"Host\"=\"10.9.9.9\"\r\n"
                               "\"Status\"=\"ON\"\r\n";

} // namespace

class SettingsFileWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> form;

private slots:
    void init() {
        home = std::make_unique<test::TempHome>();
        QDir::setCurrent(home->path());
        dialogs = std::make_unique<test::ScriptedDialogs>();
        storeHost({"fw1", "fw1.example"});
        storeHost({"fw2", "fw2.example"});
        setSys("DMonday", "1");
        form = std::make_unique<MainWindow>();
        form->activate();
    }
    void cleanup() {
        form.reset();
        dialogs.reset();
        home.reset();
    }

    void saveOffersItsNameAddsTheExtensionAndCancelWritesNothing() {
        dialogs->files = {QString()}; // cancel
        control<QPushButton>(*form, "saveSettingsButton")->click();
        QCOMPARE(dialogs->fileRequests.size(), 1);
        const auto& request = dialogs->fileRequests[0];
        QVERIFY(!request.open);
        QCOMPARE(request.title, QString("Save sattings to"));
        QCOMPARE(request.initialName, QString("cfgvaultsettings.cvx"));
        QCOMPARE(request.filterName, QString("cfgvault Settings Files"));
        QCOMPARE(request.filterPattern, QString("*.cvx"));
        QCOMPARE(request.defaultSuffix, QString("cvx"));
        QVERIFY(QDir(home->path()).entryList({"*.cvx"}).isEmpty());

        const QString typed = home->file("mysetup");
        writeFile(typed + ".cvx", "old"); // replaced without a question
        dialogs->files = {typed};
        control<QPushButton>(*form, "saveSettingsButton")->click();
        QFile saved(typed + ".cvx");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QVERIFY(bytes.startsWith("\xff\xfe"));
        QVERIFY(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                   (bytes.size() - 2) / 2)
                    .contains("[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\fw2]"));
        QCOMPARE(saved.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(dialogs->messages.isEmpty());
    }

    void loadReplacesHostsAndClearsTheWeekdays() {
        QVERIFY(dayChecks(*form, "backup")[0]->isChecked());
        const QString file = home->file("other.cvx");
        writeFile(file, kOtherSetUp);
        dialogs->files = {file};
        control<QPushButton>(*form, "loadSettingsButton")->click();
        QVERIFY(dialogs->messages.isEmpty());
        QCOMPARE(dialogs->fileRequests[0].title, QString("Load sattings from"));
        QCOMPARE(hostAliases(), QStringList({"edge"}));
        QCOMPARE(gridRowCount(*form), 2);
        QCOMPARE(gridCell(*form, 0, 1), QString("edge"));
        QVERIFY(!dayChecks(*form, "backup")[0]->isChecked());
        QCOMPARE(sysValue("DMonday"), QString("0"));
        QCOMPARE(control<QComboBox>(*form, "backupHourCombo")->currentText(), QString("06"));
        QCOMPARE(control<QComboBox>(*form, "rebootRetriesCombo")->currentText(), QString("5"));
        QCOMPARE(control<QComboBox>(*form, "backupMinuteCombo")->currentText(),
                 QString("00")); // the loader's default
    }

    void loadOfAFileWithoutHostsLeavesBlankRows() {
        const QString file = home->file("nohosts.cvx");
        writeFile(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\r\n"
                        "\"Logging\"=\"1\"\r\n");
        dialogs->files = {file};
        control<QPushButton>(*form, "loadSettingsButton")->click();
        QVERIFY(hostAliases().isEmpty());
        QCOMPARE(gridRowCount(*form), 3);
        for (int row = 1; row < 3; ++row)
            for (int column = 0; column < 7; ++column)
                QCOMPARE(gridCell(*form, column, row), QString());
        QVERIFY(control<QCheckBox>(*form, "loggingCheck")->isChecked());
    }

    void aPickedFileWithoutExtensionLoadsAsItIs() {
        const QString file = home->file("setup-of-fw");
        writeFile(file, kOtherSetUp);
        dialogs->files = {file};
        control<QPushButton>(*form, "loadSettingsButton")->click();
        QVERIFY(dialogs->messages.isEmpty());
        QCOMPARE(hostAliases(), QStringList({"edge"}));
        QVERIFY(!QFile::exists(file + ".cvx"));
    }

    void aStoreErrorDuringTheLoadChangesNeitherStoreNorWindow() {
        setSys("DHours", "07");
        form->reloadFromStore();
        writeFile(home->file("boom.cvx"),
                  kOtherSetUp + "\r\n[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\boom]\r\n"
                                "\"Host\"=\"10.9.9.10\"\r\n");
        failStoringKey(StoreDatabase().fileName(), "boom");
        dialogs->files = {home->file("boom.cvx")};
        control<QPushButton>(*form, "loadSettingsButton")->click();
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY(dialogs->messages[0].text.contains("full"));
        QCOMPARE(control<QComboBox>(*form, "backupHourCombo")->currentText(), QString("07"));
        QCOMPARE(control<QComboBox>(*form, "backupMinuteCombo")->currentText(), QString("00"));
        QCOMPARE(control<QComboBox>(*form, "backupDaysCombo")->currentText(), QString("Every day"));
        QVERIFY(dayChecks(*form, "backup")[0]->isChecked());
        QCOMPARE(gridCell(*form, 0, 2), QString("fw2"));
        QCOMPARE(hostAliases(), QStringList({"fw1", "fw2"}));
        QCOMPARE(sysValue("DMonday"), QString("1"));
        QCOMPARE(sysValue("DHours"), QString("07"));
    }

    void startingTheWindowWritesNothingIntoTheStore() {
        form.reset();
        // Most values missing (they load as their defaults), one written as "01".
        const QString imported = home->file("imported.cvx");
        writeFile(imported, "REGEDIT4\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\r\n"
                            "\"DHours\"=\"06\"\r\n"
                            "\"DMonday\"=\"01\"\r\n"
                            "\"DScheduling\"=\"1\"\r\n"
                            "\"Start\"=\"1\"\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\edge]\r\n"
                            "\"Host\"=\"10.9.9.9\"\r\n"
                            "\"Status\"=\"ON\"\r\n");
        {
            StoreDatabase db;
            ImportSettings(db, ReadSettingsFile(imported));
            ExportSettingsFile(db, home->file("before.cvx"));
        }
        QFile::remove(Autostart::entryFile());

        form = std::make_unique<MainWindow>();
        form->activate();
        form->activate();
        {
            StoreDatabase db;
            ExportSettingsFile(db, home->file("after.cvx"));
        }
        QFile before(home->file("before.cvx"));
        QFile after(home->file("after.cvx"));
        QVERIFY(before.open(QIODevice::ReadOnly) && after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before.readAll());
        QCOMPARE(sysValue("History"), QString("<missing>"));
        QCOMPARE(sysValue("DMonday"), QString("01"));

        // What the load does besides the store still happens.
        QVERIFY(dayChecks(*form, "backup")[0]->isChecked() && form->silentBackupErrors());
        QVERIFY(control<QCheckBox>(*form, "keepHistoryCheck")->isChecked());
        QVERIFY(control<QCheckBox>(*form, "startWithSessionCheck")->isChecked());
        QVERIFY(QFile::exists(Autostart::entryFile())); // re-created for this executable
        QVERIFY(dialogs->messages.isEmpty());
    }

    void aBadFileOrACancelChangesNothing() {
        const QString file = home->file("bad.cvx");
        writeFile(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"x\"=\"y\"\r\n");
        dialogs->files = {file, QString()};
        control<QPushButton>(*form, "loadSettingsButton")->click();
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].caption, QString("Error"));
        QVERIFY(dialogs->messages[0].text.contains("bad.cvx"));
        QVERIFY(dialogs->messages[0].text.contains("3"));
        control<QPushButton>(*form, "loadSettingsButton")->click(); // cancelled
        QCOMPARE(hostAliases(), QStringList({"fw1", "fw2"}));
        QCOMPARE(sysValue("DMonday"), QString("1"));
        QVERIFY(dayChecks(*form, "backup")[0]->isChecked());
        QCOMPARE(gridCell(*form, 0, 2), QString("fw2"));
    }
};

QTEST_MAIN(SettingsFileWindowTest)
#include "SettingsFileWindowTest.moc"

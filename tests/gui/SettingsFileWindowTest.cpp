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

const QByteArray OtherSetUp = "REGEDIT4\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\r\n"
                              "\"DHours\"=\"06\"\r\n"
                              "\"RTries\"=\"5\"\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\edge]\r\n"
                              "\"Host\"=\"10.9.9.9\"\r\n"
                              "\"Status\"=\"ON\"\r\n";

} // namespace

class SettingsFileWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;

private slots:
    void init() {
        m_home = std::make_unique<test::TempHome>();
        QDir::setCurrent(m_home->path());
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        storeHost({"fw1", "fw1.example"});
        storeHost({"fw2", "fw2.example"});
        setSys("DMonday", "1");
        m_form = std::make_unique<MainWindow>();
        m_form->activate();
    }
    void cleanup() {
        m_form.reset();
        m_dialogs.reset();
        m_home.reset();
    }

    void saveOffersItsNameAddsTheExtensionAndCancelWritesNothing() {
        m_dialogs->files = {QString()}; // cancel
        control<QPushButton>(*m_form, "saveSettingsButton")->click();
        QCOMPARE(m_dialogs->fileRequests.size(), 1);
        const auto& request = m_dialogs->fileRequests[0];
        QVERIFY(!request.open);
        QCOMPARE(request.title, QString("Save sattings to"));
        QCOMPARE(request.initialName, QString("cfgvaultsettings.cvx"));
        QCOMPARE(request.filterName, QString("cfgvault Settings Files"));
        QCOMPARE(request.filterPattern, QString("*.cvx"));
        QCOMPARE(request.defaultSuffix, QString("cvx"));
        QVERIFY(QDir(m_home->path()).entryList({"*.cvx"}).isEmpty());

        const QString typed = m_home->file("mysetup");
        writeFile(typed + ".cvx", "old"); // replaced without a question
        m_dialogs->files = {typed};
        control<QPushButton>(*m_form, "saveSettingsButton")->click();
        QFile saved(typed + ".cvx");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QVERIFY(bytes.startsWith("\xff\xfe"));
        QVERIFY(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                   (bytes.size() - 2) / 2)
                    .contains("[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\fw2]"));
        QCOMPARE(saved.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void loadReplacesHostsAndClearsTheWeekdays() {
        QVERIFY(dayChecks(*m_form, "backup")[0]->isChecked());
        const QString file = m_home->file("other.cvx");
        writeFile(file, OtherSetUp);
        m_dialogs->files = {file};
        control<QPushButton>(*m_form, "loadSettingsButton")->click();
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(m_dialogs->fileRequests[0].title, QString("Load sattings from"));
        QCOMPARE(hostAliases(), QStringList({"edge"}));
        QCOMPARE(gridRowCount(*m_form), 2);
        QCOMPARE(gridCell(*m_form, 0, 1), QString("edge"));
        QVERIFY(!dayChecks(*m_form, "backup")[0]->isChecked());
        QCOMPARE(sysValue("DMonday"), QString("0"));
        QCOMPARE(control<QComboBox>(*m_form, "backupHourCombo")->currentText(), QString("06"));
        QCOMPARE(control<QComboBox>(*m_form, "rebootRetriesCombo")->currentText(), QString("5"));
        QCOMPARE(control<QComboBox>(*m_form, "backupMinuteCombo")->currentText(),
                 QString("00")); // the loader's default
    }

    void loadOfAFileWithoutHostsLeavesBlankRows() {
        const QString file = m_home->file("nohosts.cvx");
        writeFile(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\CfgVault\\Conf\\Sys]\r\n"
                        "\"Logging\"=\"1\"\r\n");
        m_dialogs->files = {file};
        control<QPushButton>(*m_form, "loadSettingsButton")->click();
        QVERIFY(hostAliases().isEmpty());
        QCOMPARE(gridRowCount(*m_form), 3);
        for (int row = 1; row < 3; ++row)
            for (int column = 0; column < 7; ++column)
                QCOMPARE(gridCell(*m_form, column, row), QString());
        QVERIFY(control<QCheckBox>(*m_form, "loggingCheck")->isChecked());
    }

    void aPickedFileWithoutExtensionLoadsAsItIs() {
        const QString file = m_home->file("setup-of-fw");
        writeFile(file, OtherSetUp);
        m_dialogs->files = {file};
        control<QPushButton>(*m_form, "loadSettingsButton")->click();
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(hostAliases(), QStringList({"edge"}));
        QVERIFY(!QFile::exists(file + ".cvx"));
    }

    void aStoreErrorDuringTheLoadChangesNeitherStoreNorWindow() {
        setSys("DHours", "07");
        m_form->reloadFromStore();
        writeFile(m_home->file("boom.cvx"),
                  OtherSetUp + "\r\n[HKEY_CURRENT_USER\\Software\\CfgVault\\Hosts\\boom]\r\n"
                               "\"Host\"=\"10.9.9.10\"\r\n");
        failStoringKey(StoreDatabase().fileName(), "boom");
        m_dialogs->files = {m_home->file("boom.cvx")};
        control<QPushButton>(*m_form, "loadSettingsButton")->click();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(m_dialogs->messages[0].text.contains("full"));
        QCOMPARE(control<QComboBox>(*m_form, "backupHourCombo")->currentText(), QString("07"));
        QCOMPARE(control<QComboBox>(*m_form, "backupMinuteCombo")->currentText(), QString("00"));
        QCOMPARE(control<QComboBox>(*m_form, "backupDaysCombo")->currentText(),
                 QString("Every day"));
        QVERIFY(dayChecks(*m_form, "backup")[0]->isChecked());
        QCOMPARE(gridCell(*m_form, 0, 2), QString("fw2"));
        QCOMPARE(hostAliases(), QStringList({"fw1", "fw2"}));
        QCOMPARE(sysValue("DMonday"), QString("1"));
        QCOMPARE(sysValue("DHours"), QString("07"));
    }

    void startingTheWindowWritesNothingIntoTheStore() {
        m_form.reset();
        // Most values missing (they load as their defaults), one written as "01".
        const QString imported = m_home->file("imported.cvx");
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
            importSettings(db, readSettingsFile(imported));
            exportSettingsFile(db, m_home->file("before.cvx"));
        }
        QFile::remove(Autostart::entryFile());

        m_form = std::make_unique<MainWindow>();
        m_form->activate();
        m_form->activate();
        {
            StoreDatabase db;
            exportSettingsFile(db, m_home->file("after.cvx"));
        }
        QFile before(m_home->file("before.cvx"));
        QFile after(m_home->file("after.cvx"));
        QVERIFY(before.open(QIODevice::ReadOnly) && after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before.readAll());
        QCOMPARE(sysValue("History"), QString("<missing>"));
        QCOMPARE(sysValue("DMonday"), QString("01"));

        // What the load does besides the store still happens.
        QVERIFY(dayChecks(*m_form, "backup")[0]->isChecked() && m_form->silentBackupErrors());
        QVERIFY(control<QCheckBox>(*m_form, "keepHistoryCheck")->isChecked());
        QVERIFY(control<QCheckBox>(*m_form, "startWithSessionCheck")->isChecked());
        QVERIFY(QFile::exists(Autostart::entryFile())); // re-created for this executable
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void aBadFileOrACancelChangesNothing() {
        const QString file = m_home->file("bad.cvx");
        writeFile(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"x\"=\"y\"\r\n");
        m_dialogs->files = {file, QString()};
        control<QPushButton>(*m_form, "loadSettingsButton")->click();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].caption, QString("Error"));
        QVERIFY(m_dialogs->messages[0].text.contains("bad.cvx"));
        QVERIFY(m_dialogs->messages[0].text.contains("3"));
        control<QPushButton>(*m_form, "loadSettingsButton")->click(); // cancelled
        QCOMPARE(hostAliases(), QStringList({"fw1", "fw2"}));
        QCOMPARE(sysValue("DMonday"), QString("1"));
        QVERIFY(dayChecks(*m_form, "backup")[0]->isChecked());
        QCOMPARE(gridCell(*m_form, 0, 2), QString("fw2"));
    }
};

QTEST_MAIN(SettingsFileWindowTest)
#include "SettingsFileWindowTest.moc"

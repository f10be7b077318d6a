// The settings page and the commands "set" and "settings" on one store: what one
// changes, the other shows.
#include "gui/MainWindow.h"
#include "store/CredentialTransform.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// Types into an editable combo box as a user does (one change per key).
void typeInto(QComboBox* box, const QString& text) {
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(box->lineEdit(), text);
}

// Runs the built program in the test's home; its standard output, or nothing when
// it fails.
QByteArray runCommand(const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(QDir::currentPath());
    process.start(CFGVAULT_EXE, arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << arguments << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

class SettingsCommandWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;

private slots:
    void init() {
        m_home = std::make_unique<test::TempHome>();
        QDir::setCurrent(m_home->path());
        m_dialogs = std::make_unique<test::ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>();
        m_form->activate();
    }
    void cleanup() {
        m_form.reset();
        m_dialogs.reset();
        m_home.reset();
    }

    void aSettingMadeWithSetShowsAtTheWindowsNextLoad() {
        const QString store = m_home->path() + "/backups";
        QDir().mkpath(store);
        const QList<QStringList> settings = {
            {"store-folder", "backups"}, {"logging", "on"},        {"backup.schedule", "on"},
            {"backup.days", "mon,fri"},  {"backup.time", "07:30"}, {"reboot.retries", "9"},
        };
        for (const QStringList& setting : settings)
            QCOMPARE(runCommand(QStringList{"set"} + setting), QByteArray());
        m_form->reloadFromStore();
        QCOMPARE(m_form->storePath, store);
        QVERIFY(control<QCheckBox>(*m_form, "loggingCheck")->isChecked());
        QVERIFY(control<QCheckBox>(*m_form, "backupScheduleCheck")->isChecked());
        QCOMPARE(control<QComboBox>(*m_form, "backupDaysCombo")->currentText(),
                 QString("Only selected days"));
        QVERIFY(dayChecks(*m_form, "backup")[0]->isChecked() &&
                dayChecks(*m_form, "backup")[4]->isChecked());
        QVERIFY(!dayChecks(*m_form, "backup")[1]->isChecked());
        QVERIFY(dayChecks(*m_form, "backup")[1]->isEnabled()); // a schedule of selected days
        QCOMPARE(control<QComboBox>(*m_form, "backupHourCombo")->currentText(), QString("07"));
        QCOMPARE(control<QComboBox>(*m_form, "backupMinuteCombo")->currentText(), QString("30"));
        QCOMPARE(control<QComboBox>(*m_form, "rebootRetriesCombo")->currentText(), QString("9"));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // How long one attempt may take: a labelled box of the Settings page, the
    // same stored value as "cfgvault set attempt-deadline".
    void theAttemptDeadlineIsASettingOfBothFrontEnds() {
        QComboBox* box = control<QComboBox>(*m_form, "attemptDeadlineCombo");
        QCOMPARE(box->currentText(), QString("300"));
        QCOMPARE(control<QLabel>(*m_form, "attemptDeadlineLabel")->buddy(), box);
        QCOMPARE(control<QLabel>(*m_form, "attemptDeadlineLabel")->text(),
                 QString("Attempt deadline  (seconds):"));
        QCOMPARE(box->accessibleName(), QString("Attempt deadline  (seconds):"));
        typeInto(box, "600");
        QCOMPARE(test::sysValue("AttemptDeadline"), QString("600"));
        QCOMPARE(QJsonDocument::fromJson(runCommand({"settings", "--json"}))
                     .object()
                     .value("attempt-deadline")
                     .toString(),
                 QString("600"));
        QCOMPARE(runCommand({"set", "attempt-deadline", "120"}), QByteArray());
        m_form->reloadFromStore();
        QCOMPARE(box->currentText(), QString("120"));
    }

    // How runs reach the devices: a labelled field of the Settings page over the
    // same stored value as "cfgvault set proxy". What is typed is stored while it
    // is an allowed value; the field never shows the proxy's password, and an
    // edit of the rest of that user's URL keeps it.
    void theProxyIsASettingOfBothFrontEndsThatNeverShowsItsPassword() {
        QLineEdit* field = control<QLineEdit>(*m_form, "proxyEdit");
        QCOMPARE(field->text(), QString("system"));
        QCOMPARE(control<QLabel>(*m_form, "proxyLabel")->buddy(), field);
        QCOMPARE(control<QLabel>(*m_form, "proxyLabel")->text(),
                 QString("Proxy  (system, none or a URL):"));
        QCOMPARE(field->accessibleName(), QString("Proxy  (system, none or a URL):"));
        auto type = [field](const QString& text) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, text);
        };
        type("none");
        QCOMPARE(test::sysValue("Proxy"), QString("none"));
        type("socks5h://127.0.0.1:1080");
        QCOMPARE(test::sysValue("Proxy"), QString("socks5h://127.0.0.1:1080"));
        type("proxy.example:3128"); // no scheme: no URL
        QCOMPARE(test::sysValue("Proxy"), QString("socks5h://127.0.0.1:1080"));

        QCOMPARE(runCommand({"set", "proxy", "http://ops:pr0xy-pw@proxy.example:3128"}),
                 QByteArray());
        m_form->reloadFromStore();
        QCOMPARE(field->text(), QString("http://ops@proxy.example:3128"));
        field->setSelection(field->text().indexOf("3128"), 4); // a new port typed over the old
        QTest::keyClicks(field, "8080");
        QCOMPARE(test::sysValue("Proxy"), QString("http://ops@proxy.example:8080"));
        QCOMPARE(credentialTransform(test::sysValue("ProxyPass"), 0), QString("pr0xy-pw"));
        QCOMPARE(field->text(), QString("http://ops@proxy.example:8080"));
        type("http://other@proxy.example:8080"); // typed anew: the password is given anew
        QCOMPARE(test::sysValue("Proxy"), QString("http://other@proxy.example:8080"));
        QCOMPARE(test::sysValue("ProxyPass"), QString("<missing>"));
        QCOMPARE(QJsonDocument::fromJson(runCommand({"settings", "--json"}))
                     .object()
                     .value("proxy")
                     .toString(),
                 QString("http://other@proxy.example:8080"));
    }

    // Where the history is pushed: a labelled field of the Settings page over
    // the same stored value as "cfgvault set history.remote", stored as typed.
    // A password in the URL never shows, and an edit of the rest of that
    // user's URL keeps it.
    void theHistoryRemoteIsASettingOfBothFrontEndsThatNeverShowsItsPassword() {
        QLineEdit* field = control<QLineEdit>(*m_form, "historyRemoteEdit");
        QCOMPARE(field->text(), QString());
        QCOMPARE(control<QLabel>(*m_form, "historyRemoteLabel")->buddy(), field);
        QCOMPARE(control<QLabel>(*m_form, "historyRemoteLabel")->text(),
                 QString("History remote:"));
        QCOMPARE(field->accessibleName(), QString("History remote:"));
        QTest::keyClicks(field, "git@127.0.0.1:fw.git");
        QCOMPARE(test::sysValue("HistoryRemote"), QString("git@127.0.0.1:fw.git"));
        QCOMPARE(QJsonDocument::fromJson(runCommand({"settings", "--json"}))
                     .object()
                     .value("history.remote")
                     .toString(),
                 QString("git@127.0.0.1:fw.git"));

        QCOMPARE(runCommand({"set", "history.remote", "https://ops:t0k3n@127.0.0.1/fw.git"}),
                 QByteArray());
        m_form->reloadFromStore();
        QCOMPARE(field->text(), QString("https://127.0.0.1/fw.git"));
        field->setSelection(field->text().indexOf("fw.git"), 2); // another repository
        QTest::keyClicks(field, "lab");
        QCOMPARE(test::sysValue("HistoryRemote"), QString("https://127.0.0.1/lab.git"));
        QCOMPARE(field->text(), QString("https://127.0.0.1/lab.git"));
        // A password typed into the field goes the same way.
        field->selectAll();
        QTest::keyClicks(field, "https://dev:n3w-t0k@127.0.0.1/lab.git");
        QCOMPARE(test::sysValue("HistoryRemote"), QString("https://127.0.0.1/lab.git"));
        QCOMPARE(test::sysValue("HistoryRemoteUser"), QString("dev"));
        QCOMPARE(credentialTransform(test::sysValue("HistoryToken"), 0), QString("n3w-t0k"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(test::sysValue("HistoryRemote"), QString());
    }

    // Each hook: a labelled field of the Settings page over the same stored value
    // as "cfgvault set hooks.…", stored as typed.
    void theHooksAreSettingsOfBothFrontEnds() {
        const struct {
            const char* field;
            const char* label;
            QString caption;
            QString setting;
            QString stored;
        } hooks[] = {
            {"failureHookEdit", "failureHookLabel", "Hook on a failed host:", "hooks.failure",
             "HookFailure"},
            {"changeHookEdit", "changeHookLabel", "Hook on a changed config:", "hooks.change",
             "HookChange"},
            {"runHookEdit", "runHookLabel", "Hook after every run:", "hooks.run", "HookRun"},
        };
        for (const auto& hook : hooks) {
            QLineEdit* field = control<QLineEdit>(*m_form, hook.field);
            QCOMPARE(field->text(), QString());
            QCOMPARE(control<QLabel>(*m_form, hook.label)->buddy(), field);
            QCOMPARE(control<QLabel>(*m_form, hook.label)->text(), hook.caption);
            QCOMPARE(field->accessibleName(), hook.caption);
            QTest::keyClicks(field, "logger \"$CFGVAULT_ALIAS\"");
            QCOMPARE(test::sysValue(hook.stored), QString("logger \"$CFGVAULT_ALIAS\""));
            QCOMPARE(QJsonDocument::fromJson(runCommand({"settings", "--json"}))
                         .object()
                         .value(hook.setting)
                         .toString(),
                     QString("logger \"$CFGVAULT_ALIAS\""));
            QCOMPARE(runCommand({"set", hook.setting, "true"}), QByteArray());
            runCommand(
                {"set", hook.setting, "two\nlines"}); // refused: the reload below shows "true"
            m_form->reloadFromStore();
            QCOMPARE(field->text(), QString("true"));
            QCOMPARE(runCommand({"set", hook.setting, ""}), QByteArray());
            m_form->reloadFromStore();
            QCOMPARE(field->text(), QString());
        }
    }

    // The date and time patterns: labelled fields of the Settings page over the
    // values "cfgvault set date-format" and "time-format" change; a pattern is
    // stored only while it is one "set" takes.
    void theDateAndTimeFormatsAreSettingsOfBothFrontEnds() {
        QCOMPARE(runCommand({"set", "date-format", "dd.MM.yyyy"}), QByteArray());
        QCOMPARE(runCommand({"set", "time-format", "HH:mm:ss"}), QByteArray());
        QCOMPARE(runCommand({"set", "time-format", "yyyy"}), QByteArray()); // refused
        m_form->reloadFromStore();
        const struct {
            const char* field;
            const char* label;
            QString caption, shown, typed, stored;
        } fields[] = {
            {"dateFormatEdit", "dateFormatLabel", "Date format:", "dd.MM.yyyy", "yyyy-MM-dd",
             "DateFormat"},
            {"timeFormatEdit", "timeFormatLabel", "Time format:", "HH:mm:ss", "h:mm AP",
             "TimeFormat"},
        };
        for (const auto& f : fields) {
            QLineEdit* field = control<QLineEdit>(*m_form, f.field);
            QCOMPARE(control<QLabel>(*m_form, f.label)->buddy(), field);
            QCOMPARE(control<QLabel>(*m_form, f.label)->text(), f.caption);
            QCOMPARE(field->accessibleName(), f.caption);
            QCOMPARE(field->text(), f.shown);
            field->selectAll();
            QTest::keyClicks(field, "'|'"); // never a pattern: not stored
            QCOMPARE(test::sysValue(f.stored), f.shown);
            field->selectAll();
            QTest::keyClicks(field, f.typed);
            QCOMPARE(test::sysValue(f.stored), f.typed);
        }
        const QJsonObject shown =
            QJsonDocument::fromJson(runCommand({"settings", "--json"})).object();
        QCOMPARE(shown.value("date-format").toString(), QString("yyyy-MM-dd"));
        QCOMPARE(shown.value("time-format").toString(), QString("h:mm AP"));
    }

    void aSettingMadeInTheWindowShowsInSettings() {
        control<QCheckBox>(*m_form, "rebootScheduleCheck")->click();
        typeInto(control<QComboBox>(*m_form, "rebootDaysCombo"), "Only selected days");
        dayChecks(*m_form, "reboot")[2]->click();
        dayChecks(*m_form, "reboot")[6]->click();
        typeInto(control<QComboBox>(*m_form, "rebootHourCombo"), "23");
        typeInto(control<QComboBox>(*m_form, "rebootMinuteCombo"), "05");
        typeInto(control<QComboBox>(*m_form, "backupRetriesCombo"), "12");
        control<QCheckBox>(*m_form, "startMinimizedCheck")->click();

        const QJsonObject shown =
            QJsonDocument::fromJson(runCommand({"settings", "--json"})).object();
        QCOMPARE(shown.value("reboot.schedule").toString(), QString("on"));
        QCOMPARE(shown.value("reboot.days").toString(), QString("wed,sun"));
        QCOMPARE(shown.value("reboot.time").toString(), QString("23:05"));
        QCOMPARE(shown.value("backup.retries").toString(), QString("12"));
        QCOMPARE(shown.value("start-minimized").toString(), QString("on"));
        QCOMPARE(shown.value("backup.schedule").toString(), QString("off"));
    }
};

QTEST_MAIN(SettingsCommandWindowTest)
#include "SettingsCommandWindowTest.moc"

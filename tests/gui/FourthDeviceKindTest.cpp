// A kind of device added the way a new kind is added: one session class and one
// row of the table of kinds, both here. Nothing else is told of it, and it
// backs up through a run, keeps its own note of a host, is named to a host of
// another kind that answers with its login page, and is offered by the host
// editor's Device box, `--kind` and `hosts`.
#include "cli/Console.h"
#include "cli/HostEditCommand.h"
#include "cli/HostsCommand.h"
#include "device/DeviceKinds.h"
#include "device/WebSession.h"
#include "gui/HostEditorDialog.h"
#include "model/HostRepository.h"
#include "support/ScriptedDialogs.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/WindowProbe.h"
#include "support/device/DeviceServer.h"

#include "runs/RunHarness.h"

#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using namespace cfgvault;
using namespace cfgvault::test;
using namespace std::chrono_literals;

namespace {

const QByteArray TestWallConfiguration =
    "<?xml version=\"1.0\"?>\n<testwall>\n\t<version>4</version>\n</testwall>\n";
const QByteArray TestWallLoginPage =
    "<html><body><form id=\"testwall-login\" method=\"post\">"
    "<input name=\"account\"><input type=\"password\" name=\"secret\"></form></body></html>";

// The session of the kind: a backup is one GET of its API with Basic
// authentication. It counts the backups a host gave it as its note of the
// host, and sends the count it started from, so the device shows that the
// note came back from the store.
class TestWallSession : public DeviceSession {
public:
    explicit TestWallSession(const DeviceSessionSetup& setup)
        : m_action(setup.action), m_web(setup), m_backups(setup.kindState.toInt()) {}

    void setCancelFlag(const std::atomic<bool>* cancelled) override {
        m_web.setCancelFlag(cancelled);
    }
    void setAnswerFolder(const QString& folder) override { m_web.setAnswerFolder(folder); }

    DeviceAnswer send() override {
        DeviceAnswer answer;
        if (const Result<void> start = m_web.checkStart(); !start) {
            answer.failure = start.reason();
            return answer;
        }
        m_web.begin();
        const WebSession::Reply reply = m_web.exchange(
            {.post = m_action == DeviceAction::Reboot, .path = path(), .basicAuth = true});
        answer.status = reply.status;
        answer.failure = reply.failure;
        if (reply.failure.isEmpty() && reply.status != 200)
            answer.failure =
                QStringLiteral("The device answered with HTTP status %1.").arg(reply.status);
        if (!answer.failure.isEmpty())
            return answer;
        answer.ok = true;
        answer.body = reply.body;
        answer.file = reply.file;
        ++m_backups;
        return answer;
    }

    QString url() const override { return m_web.url(path()); }
    QString kindState() const override { return QString::number(m_backups); }
    DeviceKeyState keyState() const override { return m_web.keyState(); }

private:
    QByteArray path() const {
        return (m_action == DeviceAction::Backup ? "/api/testwall/backup"
                                                 : "/api/testwall/reboot") +
               QByteArray("?seen=") + QByteArray::number(m_backups);
    }

    DeviceAction m_action;
    WebSession m_web;
    int m_backups;
};

DeviceKind testWall() {
    return {.word = QStringLiteral("TestWall"),
            .name = QStringLiteral("TestWall"),
            .loginPage =
                [](const QByteArray& page) {
                    return page.contains("testwall-login") ? DeviceKind::Login::Yes
                                                           : DeviceKind::Login::No;
                },
            .open =
                [](const DeviceSessionSetup& setup) {
                    return std::make_unique<TestWallSession>(setup);
                }};
}

// The device of the kind: its API answers the host's credentials with the
// configuration; every other page is its login page.
DeviceReply testWallReply(const RecordedRequest& request) {
    const QByteArray credentials = "Basic " + QByteArray("admin:tw-secret").toBase64();
    if (request.method == "GET" && request.target.startsWith("/api/testwall/backup?") &&
        request.header("Authorization") == credentials)
        return DeviceReply::ok(TestWallConfiguration);
    return DeviceReply::ok(TestWallLoginPage);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList targetsOf(const DeviceServer& server) {
    QStringList targets;
    for (const RecordedRequest& request : server.requests())
        targets << QString::fromLatin1(request.method + " " + request.target);
    return targets;
}

// Runs "host edit" as the command line does, in this process; its error's text.
QString editHost(const QStringList& arguments) {
    const HostEditCommand command(HostEditCommand::Mode::Edit);
    QCommandLineParser parser;
    parser.addOptions(command.options());
    parser.addPositionalArgument(QStringLiteral("ALIAS"), QString());
    if (!parser.parse(QStringList{QStringLiteral("cfgvault")} + arguments))
        return parser.errorText();
    Console console;
    try {
        command.run(parser, console);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class FourthDeviceKindTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

private slots:
    void init() {
        m_home = std::make_unique<TempHome>();
        DeviceKinds::add(testWall());
    }

    void cleanup() {
        DeviceKinds::remove(QStringLiteral("TestWall"));
        m_home.reset();
    }

    void itBacksUpThroughARunAndKeepsItsOwnNoteOfTheHost() {
        DeviceServer device;
        device.setHandler(testWallReply);
        const QString store = m_home->path() + "/store";
        QDir().mkpath(store);
        FakeHosts hosts;
        hosts.add(
            HostRow{"tw", device.hostPort(), "ON", "admin", "tw-secret", "0", "0", "TestWall"});
        // A m0n0wall host that is really of the new kind.
        hosts.add(HostRow{"mono", device.hostPort(), "ON", "admin", "tw-secret", "0", "0"});
        RecordingView view;
        view.store = store;
        TestRun run(hosts, view, DeviceTimeouts{2000ms, 2000ms});

        QVERIFY(run.backUp(false));
        QCOMPARE(view.outcomes.size(), qsizetype(2));
        QVERIFY(view.outcomes[0].succeeded);
        const QStringList files = QDir(store + "/tw").entryList(QDir::Files);
        QCOMPARE(files.size(), qsizetype(1));
        QCOMPARE(contentOf(store + "/tw/" + files.first()), TestWallConfiguration);
        QVERIFY(!view.outcomes[1].succeeded);
        QCOMPARE(view.outcomes[1].failure,
                 QString("The device answered with the login page of TestWall, not as m0n0wall "
                         "does: set the host's Device to TestWall in the host editor, or run "
                         "\"cfgvault host edit mono --kind testwall\"."));
        // The kind's host got exactly its one request; the m0n0wall host its
        // form, twice (the retry limit), and never the kind's API.
        QCOMPARE(targetsOf(device),
                 QStringList({"GET /api/testwall/backup?seen=0", "POST /diag_backup.php",
                              "POST /diag_backup.php"}));
        QCOMPARE(hostValue("tw", "Access"), QString("1"));
        QCOMPARE(hostValue("mono", "Access"), QString("<missing>"));

        // The next run starts from the note the last one left.
        device.clearRequests();
        view.outcomes.clear();
        hosts.current = 1;
        QVERIFY(run.backUp(true));
        QVERIFY(view.outcomes.value(0).succeeded);
        QCOMPARE(targetsOf(device), QStringList({"GET /api/testwall/backup?seen=1"}));
        QCOMPARE(hostValue("tw", "Access"), QString("2"));
        QCOMPARE(hostValue("tw", "Kind"), QString("TestWall"));
    }

    void itIsOfferedWhereverAKindIsChosenOrShown() {
        storeHost({.alias = "tw", .host = "192.0.2.4"});
        storeHost({.alias = "fw1", .host = "192.0.2.1"});

        // --kind takes it in any case, names it in its help and its error.
        QCOMPARE(editHost({"tw", "--kind", "TESTWALL"}), QString());
        QCOMPARE(hostValue("tw", "Kind"), QString("TestWall"));
        QCOMPARE(editHost({"fw1", "--kind", "ipcop"}),
                 QString("--kind is m0n0wall, pfsense, opnsense or testwall, not 'ipcop'"));
        QCOMPARE(hostValue("fw1", "Kind"), QString("<missing>"));
        const QList<QCommandLineOption> options =
            HostEditCommand(HostEditCommand::Mode::Add).options();
        const auto kindOption =
            std::find_if(options.cbegin(), options.cend(), [](const QCommandLineOption& option) {
                return option.names() == QStringList{"kind"};
            });
        QVERIFY(kindOption != options.cend());
        QCOMPARE(kindOption->valueName(), QString("m0n0wall|pfsense|opnsense|testwall"));
        QCOMPARE(kindOption->description(),
                 QString("The device: m0n0wall (the default), pfSense, OPNsense or TestWall, in "
                         "any case."));

        // `hosts` shows it, in its table, its JSON and its help.
        const QList<Host> stored = HostRepository::load();
        QVERIFY(HostsCommand::table(stored).contains(QRegularExpression("\\btw\\b.*TestWall\\n")));
        QVERIFY(HostsCommand::json(stored).contains("\"kind\": \"TestWall\""));
        QVERIFY(HostsCommand().description().contains("Kind (m0n0wall, pfSense, OPNsense or "
                                                      "TestWall)"));

        // The host editor's Device box offers it and shows it for the host.
        ScriptedDialogs dialogs; // a refused Save would tell, not wait for a click
        HostEditorDialog editor(nullptr);
        std::optional<Host> saved;
        connect(&editor, &HostEditorDialog::saveRequested, this,
                [&](const Host& host) { saved = host; });
        const Host twHost = *HostRepository::find("tw");
        const Host fw1Host = *HostRepository::find("fw1");
        bool shown = false;
        QTimer::singleShot(0, &editor, [&] {
            shown = true;
            QCOMPARE(control<QComboBox>(editor, "deviceCombo")->count(), 4);
            QCOMPARE(control<QComboBox>(editor, "deviceCombo")->itemText(3), QString("TestWall"));
            QCOMPARE(control<QComboBox>(editor, "deviceCombo")->currentText(), QString("TestWall"));
            editor.close();
        });
        editor.open(twHost, true, twHost);
        QVERIFY(shown);

        shown = false;
        QTimer::singleShot(0, &editor, [&] {
            shown = true;
            QCOMPARE(control<QComboBox>(editor, "deviceCombo")->currentText(), QString("m0n0wall"));
            control<QComboBox>(editor, "deviceCombo")->setCurrentIndex(3);
            control<QPushButton>(editor, "saveButton")->click();
            editor.close();
        });
        editor.open(fw1Host, true, fw1Host);
        QVERIFY(shown);
        QVERIFY(saved.has_value());
        QCOMPARE(saved->kind, QString("TestWall"));

        // Taken out of the table again, it is offered nowhere.
        DeviceKinds::remove(QStringLiteral("TestWall"));
        QCOMPARE(DeviceKinds::names(), QStringList({"m0n0wall", "pfSense", "OPNsense"}));
        QCOMPARE(DeviceKinds::of("TestWall").word, QString("m0n0wall"));
    }
};

QTEST_MAIN(FourthDeviceKindTest)
#include "FourthDeviceKindTest.moc"

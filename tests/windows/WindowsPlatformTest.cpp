// The Windows half of the platform layer on a real Windows API (Wine's in CI):
// the locks, the files, the registry and the Credential Manager. A QtTest
// program, built only by the Windows build.
#include "platform/AppPaths.h"
#include "platform/Autostart.h"
#include "platform/FileRenaming.h"
#include "platform/FileReplacement.h"
#include "platform/Keyring.h"
#include "platform/RunLock.h"
#include "platform/ShellCommand.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <aclapi.h>

#include <vector>

using namespace cfgvault;

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// How many entries of the file's access list let in someone other than this
// process's user, and whether the list stops its folder's from being
// inherited; -1 when it cannot be read or holds no entry for the user.
int othersAllowed(const QString& path, bool& isProtected) {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    const PSID self = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;

    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = path.toStdWString();
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return -1;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    isProtected = (control & SE_DACL_PROTECTED) != 0;
    int others = 0;
    int own = 0;
    for (DWORD i = 0; list && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        EqualSid(sid, self) ? ++own : ++others;
    }
    LocalFree(descriptor);
    return own > 0 ? others : -1;
}

bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace

class WindowsPlatformTest : public QObject {
    Q_OBJECT

private slots:
    // As flock on Linux: one holder at a time, even within one process.
    // A cancelled hook ends what its shell started too: here a second shell,
    // which would write its file a few seconds later.
    void aKilledCommandEndsWhatItStarted() {
        QTemporaryDir folder;
        const QString marker = QDir::toNativeSeparators(folder.filePath("survived"));
        QProcess process;
        ShellCommand::prepare(process, QStringLiteral("start /b cmd /c \"ping -n 4 127.0.0.1 >nul "
                                                      "& echo survived> %1\" & ping -n 30 "
                                                      "127.0.0.1 >nul")
                                           .arg(marker));
        process.start();
        QVERIFY(process.waitForStarted());
        QTest::qWait(1000);
        ShellCommand::killGroup(process);
        QTest::qWait(6000);
        QVERIFY(!QFile::exists(marker));
    }

    void theRunLockHasOneHolder() {
        QTemporaryDir folder;
        RunLock first(folder.filePath("run.lock"));
        RunLock second(folder.filePath("run.lock"));
        QVERIFY(first.tryAcquire());
        QVERIFY(!second.tryAcquire());
        first.release();
        QVERIFY(second.tryAcquire());
    }

    void oneWindowPerFolder() {
        QTemporaryDir folder;
        QTemporaryDir other;
        QVERIFY(SingleInstance::acquire(folder.path()));
        QVERIFY(!SingleInstance::acquire(folder.path()));
        QVERIFY(SingleInstance::acquire(other.path()));
    }

    void aReplacedFileIsWholeAndOwnerOnly() {
        QTemporaryDir folder;
        const QString path = folder.filePath("store.reg");
        writeFile(path, "old");
        const QByteArray lines = "line one\nline two\n";
        QVERIFY(FileReplacement::replace(path, lines, FileReplacement::Access::OwnerOnly).ok());
        QCOMPARE(contentOf(path), lines); // no CR slipped in before the LFs
        bool isProtected = false;
        // Wine keeps an access list only where the file system holds extended
        // attributes, and otherwise shows one made from the Unix mode.
        if (underWine())
            QEXPECT_FAIL("", "Wine shows the access list of the Unix mode", Abort);
        QCOMPARE(othersAllowed(path, isProtected), 0);
        QVERIFY(isProtected);
    }

    void aRenameReplacesTheTarget() {
        QTemporaryDir folder;
        writeFile(folder.filePath("new"), "new");
        writeFile(folder.filePath("day.xml"), "old");
        QCOMPARE(renameReplacing(QFile::encodeName(folder.filePath("new")).constData(),
                                 QFile::encodeName(folder.filePath("day.xml")).constData()),
                 0);
        QCOMPARE(contentOf(folder.filePath("day.xml")), QByteArray("new"));
        QVERIFY(!QFile::exists(folder.filePath("new")));
    }

    void theStoreIsInTheRoamingProfile() {
        const QByteArray home = qgetenv("CFGVAULT_HOME");
        const QByteArray appData = qgetenv("APPDATA");
        qunsetenv("CFGVAULT_HOME");
        qputenv("APPDATA", "C:\\Users\\someone\\AppData\\Roaming");
        const QString store = AppPaths::storeFile();
        const QString data = AppPaths::defaultStoreFolder();
        qputenv("APPDATA", appData);
        if (!home.isEmpty())
            qputenv("CFGVAULT_HOME", home);
        QCOMPARE(store, QString("C:/Users/someone/AppData/Roaming/cfgvault/store.db"));
        QCOMPARE(data, QString("C:/Users/someone/AppData/Roaming/cfgvault/data"));
    }

    void startingWithWindowsIsTheRunValue() {
        const QString key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
        const QString program = "C:/Program Files/cfgvault/cfgvault-window.exe";
        Autostart::write(program);
        QCOMPARE(QSettings(key, QSettings::NativeFormat).value("cfgvault.exe").toString(),
                 QString("\"C:\\Program Files\\cfgvault\\cfgvault-window.exe\""));
        Autostart::remove();
        QVERIFY(!QSettings(key, QSettings::NativeFormat).contains("cfgvault.exe"));
    }

    void credentialsGoToTheCredentialManagerAndBack() {
        Keyring keyring;
        const SecretItem item{.key = "hosts/test-fw", .label = "cfgvault: test-fw (10.0.0.1)"};
        QVERIFY(keyring.write(item, "p\xc3\xa4ss").ok());
        const Result<QByteArray> read = keyring.read(item);
        QVERIFY(read.ok());
        QCOMPARE(read.value(), QByteArray("p\xc3\xa4ss"));
        QVERIFY(keyring.remove(item).ok());
        QVERIFY(!keyring.read(item).ok());
    }
};

QTEST_GUILESS_MAIN(WindowsPlatformTest)

#include "WindowsPlatformTest.moc"

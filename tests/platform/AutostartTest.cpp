// The autostart entry in a temporary $XDG_CONFIG_HOME, as desktops find it.
#include "platform/Autostart.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cfgvault;

namespace {

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_environment.unset("CFGVAULT_HOME");
        m_environment.set("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }

    QString autostartFolder() const { return m_dir.path() + "/autostart"; }

    QByteArray read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeOldEntry(const QByteArray& exec) {
        QDir().mkpath(autostartFolder());
        QFile old(autostartFolder() + "/cfgvault.exe.desktop");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[Desktop Entry]\nType=Application\nName=cfgvault\nExec=" + exec + "\n");
    }

    QTemporaryDir m_dir;
    test::ScopedEnvironment m_environment;
};

TEST_F(AutostartTest, TheEntryIsNamedAfterTheApplicationIdAndTriesItsProgram) {
    const QString program = "/opt/cfg vault/bin/cfgvault-window";
    Autostart::write(program);

    EXPECT_EQ(Autostart::entryFile(), autostartFolder() + "/io.github.cfgvault.cfgvault.desktop");
    const QByteArray entry = read(Autostart::entryFile());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nTryExec=/opt/cfg vault/bin/cfgvault-window\n"))
        << entry.constData();
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/cfg vault/bin/cfgvault-window\"\n"))
        << entry.constData();
    EXPECT_FALSE(QFile::exists(autostartFolder() + "/cfgvault.exe.desktop"));
}

TEST_F(AutostartTest, WritingMovesAnOldEntryToTheNewName) {
    writeOldEntry("/usr/bin/cfgvault");
    Autostart::write("/usr/bin/cfgvault-window");
    EXPECT_FALSE(QFile::exists(Autostart::oldEntryFile()));
    EXPECT_TRUE(read(Autostart::entryFile()).contains("\nTryExec=/usr/bin/cfgvault-window\n"));
}

TEST_F(AutostartTest, AtStartAnOldEntryBecomesTheNewOne) {
    writeOldEntry("/usr/bin/cfgvault");
    Autostart::moveOldEntry("/usr/bin/cfgvault-window");
    EXPECT_FALSE(QFile::exists(Autostart::oldEntryFile()));
    const QByteArray entry = read(Autostart::entryFile());
    EXPECT_TRUE(entry.contains("\nTryExec=/usr/bin/cfgvault-window\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nExec=\"/usr/bin/cfgvault-window\"\n")) << entry.constData();
}

TEST_F(AutostartTest, WithoutAnOldEntryTheStartWritesNone) {
    Autostart::moveOldEntry("/usr/bin/cfgvault-window");
    EXPECT_FALSE(QFile::exists(Autostart::entryFile()));
    EXPECT_FALSE(QDir(autostartFolder()).exists());
}

TEST_F(AutostartTest, RemovingTakesTheEntryUnderEitherName) {
    Autostart::write("/usr/bin/cfgvault-window");
    writeOldEntry("/usr/bin/cfgvault");
    Autostart::remove();
    EXPECT_FALSE(QFile::exists(Autostart::entryFile()));
    EXPECT_FALSE(QFile::exists(Autostart::oldEntryFile()));
}

TEST_F(AutostartTest, TryExecKeepsThePathThroughTheFormatsEscapes) {
    const struct {
        QString path;
        QString value;
    } cases[] = {
        {"/usr/bin/cfgvault-window", "/usr/bin/cfgvault-window"},
        {"/home/a b/$x/%c/\"q\"/cfgvault", "/home/a b/$x/%c/\"q\"/cfgvault"},
        {"/home/back\\slash/cfgvault", "/home/back\\\\slash/cfgvault"},
        {"/home/new\nline/tab\t/cfgvault", "/home/new\\nline/tab\\t/cfgvault"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Autostart::tryExecValue(c.path), c.value) << c.path.toStdString();
}

// The entry as the desktop's own validator reads it, for a path that needs
// every escape.
TEST_F(AutostartTest, TheEntryIsAValidDesktopEntry) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    Autostart::write("/home/a b/$HOME/100%/back\\slash/\"cfgvault\"");
    QProcess validate;
    validate.start(validator, {Autostart::entryFile()});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().constData();
    EXPECT_EQ(validate.readAllStandardOutput(), QByteArray());
}

} // namespace

// Where the backups go before anybody chose a folder: the same folder for every
// start, whatever folder it starts in. The built program in real processes, in a
// home of its own.
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/StoreFixtures.h"
#include "support/device/DeviceServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// A user with nothing of cfgvault yet: a home of their own, the XDG folders at
// their defaults, no CFGVAULT_HOME.
class StoreFolderTest : public ::testing::Test {
protected:
    StoreFolderTest() {
        QDir().mkpath(home());
        m_environment.set("HOME", QFile::encodeName(home()));
        for (const char* name :
             {"CFGVAULT_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "http_proxy", "https_proxy",
              "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            m_environment.unset(name);
    }

    QString home() const { return m_root.filePath("home"); }

    // A folder of the root to start in, made when missing.
    QString startFolder(const QString& name) const {
        const QString folder = m_root.filePath(name);
        QDir().mkpath(folder);
        return folder;
    }

    CommandResult run(const QStringList& arguments, const QString& folder) const {
        return runCommand(CFGVAULT_EXE, arguments, folder);
    }

    QTemporaryDir m_root;
    ScopedEnvironment m_environment;
};

int modeOf(const QString& folder) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QString listedStoreFolder(const CommandResult& result) {
    return QJsonDocument::fromJson(result.out.toUtf8()).object().value("store-folder").toString();
}

TEST_F(StoreFolderTest, StartsFromDifferentFoldersShareOneStoredFolder) {
    const QString expected = home() + "/.local/share/cfgvault";
    const QString desktop = startFolder("desktop-menu");
    const QString shell = startFolder("shell");

    // A read-only command is a first start too.
    const CommandResult first = run({"settings", "--json"}, desktop);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(listedStoreFolder(first), expected);
    EXPECT_EQ(sysValue("Path"), expected);
    EXPECT_EQ(modeOf(expected), 0700);

    DeviceServer device;
    storeHost({.alias = "fw1", .host = device.hostPort()});
    const CommandResult backup = run({"backup"}, shell);
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(QFileInfo(backup.out.split('\t').value(3).trimmed()).absolutePath(),
              expected + "/fw1");
    EXPECT_EQ(device.requestCount(), 1);
    for (const QString& folder : {desktop, shell})
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            << folder.toStdString();
}

TEST_F(StoreFolderTest, TheDefaultFolderFollowsTheEnvironmentOfTheFirstStart) {
    struct Case {
        const char* variable;
        QString value;
        QString expected;
    };
    const QString root = m_root.path();
    const QList<Case> cases = {
        {"CFGVAULT_HOME", root + "/portable", root + "/portable/data"},
        {"XDG_DATA_HOME", root + "/data-home", root + "/data-home/cfgvault"},
        // The base directory rules ignore a relative folder.
        {"XDG_DATA_HOME", "relative", home() + "/.local/share/cfgvault"},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value.toStdString());
        ScopedEnvironment environment;
        // Each case a new user with a store of their own.
        environment.set("XDG_CONFIG_HOME",
                        QFile::encodeName(startFolder(QString("config%1").arg(i))));
        environment.set(c.variable, QFile::encodeName(c.value));
        const CommandResult result = run({"settings", "--json"}, startFolder("elsewhere"));
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(listedStoreFolder(result), c.expected);
        EXPECT_EQ(sysValue("Path"), c.expected);
        EXPECT_EQ(modeOf(c.expected), 0700);
    }
}

TEST_F(StoreFolderTest, AStoredFolderIsKeptWhateverTheEnvironmentSays) {
    const QString chosen = startFolder("chosen");
    setSys("Path", chosen);
    ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", QFile::encodeName(m_root.filePath("data-home")));
    const CommandResult result = run({"settings", "--json"}, startFolder("elsewhere"));
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(listedStoreFolder(result), chosen);
    EXPECT_EQ(sysValue("Path"), chosen);
    EXPECT_FALSE(QFileInfo::exists(m_root.filePath("data-home/cfgvault")));
}

} // namespace

// Where the single-instance lock lives: a folder of the program's own in the
// session's runtime folder, created owner-only.
#include "platform/AppPaths.h"
#include "platform/SingleInstance.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cfgvault;

namespace {

class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_environment.unset("CFGVAULT_HOME");
        m_environment.set("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
    }

    QTemporaryDir m_dir;
    test::ScopedEnvironment m_environment;
};

TEST_F(RuntimeFolderTest, TheLockLivesInAnOwnerOnlyFolderOfItsOwn) {
    const QString runtime = m_dir.path() + "/run";
    ASSERT_TRUE(QDir().mkdir(runtime));
    m_environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    const QString folder = SingleInstance::defaultFolder();
    EXPECT_EQ(folder, runtime + "/cfgvault");
    ASSERT_TRUE(SingleInstance::acquire(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + SingleInstance::LockName));
    EXPECT_FALSE(QFileInfo::exists(runtime + "/" + SingleInstance::LockName));
}

TEST_F(RuntimeFolderTest, WithoutARuntimeFolderTheConfigurationFolderServes) {
    const struct {
        bool set;
        QString value;
    } cases[] = {{false, {}}, {true, {}}, {true, "/nonexistent/run"}};
    for (const auto& c : cases) {
        if (c.set)
            m_environment.set("XDG_RUNTIME_DIR", QFile::encodeName(c.value));
        else
            m_environment.unset("XDG_RUNTIME_DIR");
        EXPECT_EQ(AppPaths::runtimeDir(), m_dir.path() + "/config/cfgvault")
            << c.value.toStdString();
    }
}

TEST_F(RuntimeFolderTest, ASeparateHomeKeepsItsOwn) {
    m_environment.set("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    m_environment.set("CFGVAULT_HOME", QFile::encodeName(m_dir.path() + "/home"));
    EXPECT_EQ(AppPaths::runtimeDir(), m_dir.path() + "/home");
}

} // namespace

#include "resources/ResourceExtraction.h"
#include "resources/ResourceFile.h"
#include "support/resources/PrivateTmpDir.h"
#include "support/resources/ToolchainPe.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace cfgvault {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::patternBytes;

const Bytes CryptoBytes = patternBytes(4000, 11);

fs::path nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

Bytes contentOf(const fs::path& path) {
    return test::readWholeFile(QFile::decodeName(path.c_str()));
}

void writeFile(const fs::path& path, const std::string& text) {
    test::writeWholeFile(QFile::decodeName(path.c_str()), Bytes(text.begin(), text.end()));
}

class Extraction : public ::testing::Test {
protected:
    void SetUp() override {
        m_executable = nativePath(m_dir.filePath(QStringLiteral("carrier.exe")));
        const QString error = test::buildPeWithToolchain(
            test::PeArch::I686, {{"DLLFILE", "LIBEAY32DLL", 0x409, CryptoBytes}},
            QFile::decodeName(m_executable.c_str()));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        m_folder = nativePath(m_dir.path());
    }

    QTemporaryDir m_dir;
    fs::path m_folder;
    fs::path m_executable;
    test::PrivateTmpDir m_tmp;
};

TEST_F(Extraction, WritesTheResourceOverAnyTargetAndDeletesTheWorkingCopy) {
    for (const bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "target replaced" : "target created");
        const fs::path target = m_folder / "libeay32.dll";
        fs::remove(target);
        if (targetExists)
            writeFile(target, std::string(10000, 'x'));
        EXPECT_TRUE(extractResource(m_executable, u"DLLFILE", u"LIBEAY32DLL", target));
        EXPECT_EQ(contentOf(target), CryptoBytes);
        EXPECT_EQ(m_tmp.workingCopies(), 0);
    }
}

TEST_F(Extraction, FailsWithoutWritingAndDeletesTheWorkingCopy) {
    struct Case {
        const char* what;
        fs::path executable;
        ResourceId name;
        fs::path target;
    };
    const fs::path notPe = m_folder / "notes.txt";
    writeFile(notPe, "MZ, but nothing more\n");
    const fs::path plainFile = m_folder / "plain";
    writeFile(plainFile, "a file, not a folder");
    const fs::path target = m_folder / "libeay32.dll";
    const Case cases[] = {
        {"resource missing", m_executable, u"SSLEAY32DLL", target},
        {"name in lower case", m_executable, u"libeay32dll", target},
        {"executable is no PE file", notPe, u"LIBEAY32DLL", target},
        {"executable missing", m_folder / "missing.exe", u"LIBEAY32DLL", target},
        {"target folder is a file", m_executable, u"LIBEAY32DLL", plainFile / "libeay32.dll"},
        {"target folder missing", m_executable, u"LIBEAY32DLL", m_folder / "none" / "libeay32.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(extractResource(c.executable, u"DLLFILE", c.name, c.target));
        EXPECT_FALSE(fs::exists(c.target));
        EXPECT_EQ(m_tmp.workingCopies(), 0);
    }
}

TEST_F(Extraction, WithoutAUsableTemporaryFolderNothingIsWritten) {
    const fs::path target = m_folder / "libeay32.dll";
    m_tmp.redirect(m_folder / "no-such-folder");
    EXPECT_FALSE(extractResource(m_executable, u"DLLFILE", u"LIBEAY32DLL", target));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(m_folder / "no-such-folder"));
}

TEST_F(Extraction, WriteResourceToFileTouchesNoFileForAMissingResource) {
    auto file = openResourceFile(m_executable);
    ASSERT_TRUE(file);
    const fs::path target = m_folder / "out.dll";
    EXPECT_FALSE(writeResourceToFile(*file, u"DLLFILE", u"SSLEAY32DLL", target));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(writeResourceToFile(*file, u"DLLFILE", u"LIBEAY32DLL", target));
    EXPECT_EQ(contentOf(target), CryptoBytes);
    closeResourceFile(std::move(file));
}

} // namespace
} // namespace cfgvault

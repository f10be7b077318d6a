#include "resources/TlsProvisioning.h"
#include "support/resources/PrivateTmpDir.h"
#include "support/resources/ToolchainPe.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <optional>

namespace cfgvault {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::patternBytes;

const Bytes CryptoBytes = patternBytes(6000, 21);
const Bytes TlsBytes = patternBytes(7000, 22);
const Bytes OldBytes = {'o', 'l', 'd'};

fs::path nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::optional<Bytes> contentOf(const fs::path& path) {
    if (!fs::exists(path))
        return std::nullopt;
    return test::readWholeFile(QFile::decodeName(path.c_str()));
}

// The system folder as provisioning finds it, and what it should hold after.
enum class Folder { Writable, ParentIsAFile, Missing };
using Files = std::map<std::string, Bytes>;

struct Case {
    const char* what;
    Folder folder;
    Files before;
    Files after;
    bool workingCopyMade;
};

class Provisioning : public ::testing::Test {
protected:
    void SetUp() override {
        m_executable = nativePath(m_dir.filePath(QStringLiteral("cfgvault.exe")));
        const QString error =
            test::buildPeWithToolchain(test::PeArch::I686,
                                       {{"DLLFILE", "LIBEAY32DLL", 0x409, CryptoBytes},
                                        {"DLLFILE", "SSLEAY32DLL", 0x409, TlsBytes}},
                                       QFile::decodeName(m_executable.c_str()));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    fs::path systemFolder(Folder kind, const char* what) {
        const fs::path base = nativePath(m_dir.path()) / what;
        fs::create_directories(base);
        if (kind == Folder::Writable)
            return base;
        if (kind == Folder::Missing)
            return base / "missing";
        test::writeWholeFile(QFile::decodeName((base / "file").c_str()), OldBytes);
        return base / "file";
    }

    QTemporaryDir m_dir;
    fs::path m_executable;
    test::PrivateTmpDir m_tmp;
};

TEST_F(Provisioning, WritesOnlyTheMissingLibrariesAndLeavesNoWorkingCopy) {
    const Bytes empty;
    const Case cases[] = {
        {"both missing",
         Folder::Writable,
         {},
         {{"libeay32.dll", CryptoBytes}, {"ssleay32.dll", TlsBytes}},
         true},
        {"only ssleay32.dll missing",
         Folder::Writable,
         {{"libeay32.dll", OldBytes}},
         {{"libeay32.dll", OldBytes}, {"ssleay32.dll", TlsBytes}},
         true},
        {"an empty libeay32.dll",
         Folder::Writable,
         {{"libeay32.dll", empty}},
         {{"libeay32.dll", empty}, {"ssleay32.dll", TlsBytes}},
         true},
        {"both present",
         Folder::Writable,
         {{"libeay32.dll", OldBytes}, {"ssleay32.dll", empty}},
         {{"libeay32.dll", OldBytes}, {"ssleay32.dll", empty}},
         false},
        {"folder below a file", Folder::ParentIsAFile, {}, {}, true},
        {"folder missing", Folder::Missing, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = systemFolder(c.folder, c.what);
        for (const auto& [name, bytes] : c.before)
            test::writeWholeFile(QFile::decodeName((folder / name).c_str()), bytes);
        m_tmp.ageFolder();

        provisionTlsLibrariesInto(m_executable, folder);

        for (const char* name : {"libeay32.dll", "ssleay32.dll"}) {
            SCOPED_TRACE(name);
            const auto expected = c.after.find(name);
            const auto actual = contentOf(folder / name);
            ASSERT_EQ(actual.has_value(), expected != c.after.end());
            if (actual) {
                EXPECT_EQ(*actual, expected->second);
            }
        }
        EXPECT_EQ(m_tmp.workingCopies(), 0);
        EXPECT_EQ(m_tmp.folderChangedSinceAged(), c.workingCopyMade);
    }
}

TEST_F(Provisioning, OnThisPlatformOnlyChecksTheHttpClientForTls) {
    EXPECT_TRUE(httpClientHasTls());
    m_tmp.ageFolder();
    provisionTlsLibraries();
    EXPECT_FALSE(m_tmp.folderChangedSinceAged());
}

} // namespace
} // namespace cfgvault

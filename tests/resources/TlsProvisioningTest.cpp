/*
 * Builds a small executable that carries the two TLS libraries as resources and checks which of
 * them provisioning writes into a target folder. SetUp makes the executable once per test; a case
 * then prepares its folder, seeds it with files, ages the private temporary folder and calls
 * provisionTlsLibrariesInto. The result is read back as file bytes, and the temporary folder tells
 * whether a working copy was made on the way. The ageing has to come before the call, since the
 * later change check is measured from it.
 */
#include "resources/TlsProvisioning.h"
#include "resources/TlsLibraries.h"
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

// Different contents for the two libraries and for a file already present, so the bytes found
// afterwards tell an extracted file from a kept one.
const Bytes CryptoBytes = patternBytes(6000, 21);
const Bytes TlsBytes = patternBytes(7000, 22);
const Bytes OldBytes = {'o', 'l', 'd'};

// The carried libraries as the build names them: the crypto library first.
const std::string Crypto(TlsLibraries[0].fileName);
const std::string Tls(TlsLibraries[1].fileName);

// Turns each UTF-16 unit into one char, which is right for ASCII names alone.
std::string narrow(std::u16string_view name) {
    return std::string(name.begin(), name.end());
}

fs::path nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// No value means no such path, while an empty file gives an empty value; the cases with an empty
// library rest on that difference.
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
        const QString error = test::buildPeWithToolchain(
            test::PeArch::I686,
            {{"DLLFILE", narrow(TlsLibraries[0].resourceName), 0x409, CryptoBytes},
             {"DLLFILE", narrow(TlsLibraries[1].resourceName), 0x409, TlsBytes}},
            QFile::decodeName(m_executable.c_str()));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // The case's text names its subfolder, so cases share no files as long as their texts differ.
    // The last branch returns a regular file's path, below which nothing can be created.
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
        {"both missing", Folder::Writable, {}, {{Crypto, CryptoBytes}, {Tls, TlsBytes}}, true},
        {"only the TLS library missing",
         Folder::Writable,
         {{Crypto, OldBytes}},
         {{Crypto, OldBytes}, {Tls, TlsBytes}},
         true},
        {"an empty crypto library",
         Folder::Writable,
         {{Crypto, empty}},
         {{Crypto, empty}, {Tls, TlsBytes}},
         true},
        {"both present",
         Folder::Writable,
         {{Crypto, OldBytes}, {Tls, empty}},
         {{Crypto, OldBytes}, {Tls, empty}},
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

        for (const std::string& name : {Crypto, Tls}) {
            SCOPED_TRACE(name);
            const auto expected = c.after.find(name);
            const auto actual = contentOf(folder / name);
            // A library not listed in the case's after map must be absent.
            ASSERT_EQ(actual.has_value(), expected != c.after.end());
            if (actual) {
                EXPECT_EQ(*actual, expected->second);
            }
        }
        // No copy is left, yet the folder changed: together they show that a copy came and went.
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

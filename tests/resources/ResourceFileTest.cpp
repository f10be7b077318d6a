#include "resources/ResourceFile.h"
#include "support/resources/PeImageWriter.h"
#include "support/resources/ToolchainPe.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <optional>

namespace cfgvault {
namespace {

using test::Bytes;
using test::get32;
using test::patternBytes;
using test::PeArch;
using test::put16;
using test::put32;

const Bytes CryptoBytes = patternBytes(3000, 1);
const Bytes TlsBytes = patternBytes(5000, 2);
const Bytes NumberedBytes = patternBytes(100, 3);
const Bytes GermanBytes = patternBytes(10, 4);
const Bytes EnglishBytes = patternBytes(20, 5);

Bytes bytesOf(std::optional<std::span<const std::uint8_t>> found) {
    return found ? Bytes(found->begin(), found->end()) : Bytes{};
}

std::filesystem::path nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A PE file linked by the toolchain, of either layout, with named and
// numbered resources and one name in two languages.
class ToolchainResources : public ::testing::TestWithParam<PeArch> {
protected:
    void SetUp() override {
        m_path = m_dir.filePath(QStringLiteral("carrier.exe"));
        const QString error =
            test::buildPeWithToolchain(GetParam(),
                                       {
                                           {"DLLFILE", "LIBEAY32DLL", 0x409, CryptoBytes},
                                           {"DLLFILE", "SSLEAY32DLL", 0x409, TlsBytes},
                                           {"300", "7", 0x409, NumberedBytes},
                                           {"DLLFILE", "MULTI", 0x407, GermanBytes},
                                           {"DLLFILE", "MULTI", 0x409, EnglishBytes},
                                       },
                                       m_path);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_P(ToolchainResources, LookupGivesExactlyTheBytesPutIn) {
    struct Case {
        const char* what;
        ResourceId type;
        ResourceId name;
        std::uint32_t language;
        bool anyLanguage;
        std::optional<Bytes> expected;
    };
    const Case cases[] = {
        {"named type and name", u"DLLFILE", u"LIBEAY32DLL", 0, true, CryptoBytes},
        {"second name", u"DLLFILE", u"SSLEAY32DLL", 0, true, TlsBytes},
        {"numbered type and name", ResourceId(300), ResourceId(7), 0, true, NumberedBytes},
        {"any language takes the first", u"DLLFILE", u"MULTI", 0, true, GermanBytes},
        {"a language id picks its own", u"DLLFILE", u"MULTI", 0x409, false, EnglishBytes},
        {"the first language by its id", u"DLLFILE", u"MULTI", 0x407, false, GermanBytes},
        {"a language not there", u"DLLFILE", u"MULTI", 0x40c, false, std::nullopt},
        {"type in lower case", u"dllfile", u"LIBEAY32DLL", 0, true, std::nullopt},
        {"name in lower case", u"DLLFILE", u"libeay32dll", 0, true, std::nullopt},
        {"number given as text", u"300", u"7", 0, true, std::nullopt},
        {"named type given as number", ResourceId(0), u"LIBEAY32DLL", 0, true, std::nullopt},
        {"unknown name", u"DLLFILE", u"LIBEAY32DL", 0, true, std::nullopt},
    };
    auto file = openResourceFile(nativePath(m_path));
    ASSERT_TRUE(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = lookupResource(*file, c.type, c.name, c.language, c.anyLanguage);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(bytesOf(found), *c.expected);
        }
    }
    closeResourceFile(std::move(file));
}

TEST_P(ToolchainResources, TreeIsBuiltWholeAtOpen) {
    auto file = openResourceFile(nativePath(m_path));
    ASSERT_TRUE(file);
    const TResItem& root = file->root();
    EXPECT_TRUE(root.isDirectory);
    EXPECT_EQ(root.id, 0u);
    EXPECT_TRUE(root.name.empty());
    EXPECT_EQ(root.codePageOrNamedCount, 1u);    // DLLFILE
    EXPECT_EQ(root.reservedOrNumberedCount, 1u); // 300
    const TResItem* type = root.firstChild.get();
    ASSERT_TRUE(type && type->isDirectory);
    EXPECT_EQ(type->name, u"DLLFILE");
    EXPECT_EQ(type->codePageOrNamedCount, 3u); // LIBEAY32DLL, MULTI, SSLEAY32DLL
    const TResItem* numbered = type->nextSibling.get();
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->id, 300u);
    EXPECT_FALSE(numbered->nextSibling);
    const TResItem* leaf = numbered->firstChild->firstChild.get();
    ASSERT_TRUE(leaf);
    EXPECT_FALSE(leaf->isDirectory);
    EXPECT_EQ(leaf->id, 0x409u);
    EXPECT_EQ(leaf->sizeOrTimeStamp, NumberedBytes.size());
    EXPECT_EQ(leaf->replacementData, nullptr);
    EXPECT_EQ(leaf->versionOrReplacementFile, 0u);
}

TEST_P(ToolchainResources, ResourceDirectoryNotAtASectionStartFailsToOpen) {
    // Move the resource directory's address 16 bytes into its section.
    Bytes image = test::readWholeFile(m_path);
    const std::size_t pe = get32(image, 0x3C);
    const std::size_t entry = pe + 24 + (GetParam() == PeArch::I686 ? 0x60 : 0x70) + 16;
    ASSERT_TRUE(openResourceImage(image));
    put32(image, entry, get32(image, entry) + 16);
    test::writeWholeFile(m_path, image);

    errno = 0;
    EXPECT_FALSE(openResourceFile(nativePath(m_path)));
    EXPECT_EQ(errno, ENOENT);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ToolchainResources,
                         ::testing::Values(PeArch::I686, PeArch::X64), [](const auto& info) {
                             return std::string(test::peArchName(info.param));
                         });

constexpr std::size_t PeOffset = 0x80;
constexpr std::size_t OptionalHeader = PeOffset + 24;

Bytes oneResourcePe() {
    return test::minimalPe(
        test::encodeResourceSection({{u"DLLFILE", u"LIBEAY32DLL", 0x409, CryptoBytes}}));
}

Bytes damagedPe(const std::function<void(Bytes&)>& damage) {
    Bytes image = oneResourcePe();
    damage(image);
    return image;
}

TEST(ResourceFile, FilesThatAreNoUsableExecutableFailToOpen) {
    struct Case {
        const char* what;
        Bytes image;
        int error;
    };
    const std::string text = "this is a text file, not an executable\n";
    Bytes dosOnly(64);
    dosOnly[0] = 'M';
    dosOnly[1] = 'Z';
    const Case cases[] = {
        {"empty file", {}, ENOEXEC},
        {"text file", Bytes(text.begin(), text.end()), ENOEXEC},
        {"DOS header only", dosOnly, ENOEXEC},
        {"PE position past the end", damagedPe([](Bytes& b) { put32(b, 0x3C, 0xFFFFFFF0); }),
         ENOEXEC},
        {"wrong PE signature", damagedPe([](Bytes& b) { b[PeOffset + 1] = 'X'; }), ENOEXEC},
        {"unknown optional header", damagedPe([](Bytes& b) { put16(b, OptionalHeader, 0x107); }),
         ENOEXEC},
        {"optional header without the resource entry",
         damagedPe([](Bytes& b) { put16(b, PeOffset + 20, 0x60); }), ENOEXEC},
        {"too few data directories", damagedPe([](Bytes& b) { put32(b, OptionalHeader + 92, 2); }),
         ENOEXEC},
        {"section table past the end", damagedPe([](Bytes& b) {
             put16(b, PeOffset + 6, 0xFFFF);
             put32(b, OptionalHeader + 0x70, 0x5000);
         }),
         ENOEXEC},
        {"no resource directory", damagedPe([](Bytes& b) { put32(b, OptionalHeader + 0x70, 0); }),
         ENOENT},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("file.exe"));
        test::writeWholeFile(path, c.image);
        errno = 0;
        EXPECT_FALSE(openResourceFile(nativePath(path)));
        EXPECT_EQ(errno, c.error);
    }
    errno = 0;
    EXPECT_FALSE(openResourceFile(nativePath(dir.filePath(QStringLiteral("missing.exe")))));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(openResourceFile(nativePath(dir.path())));
}

// Offsets inside the one-resource section that encodeResourceSection lays out.
constexpr std::size_t Section = test::ResourceSectionPosition;
constexpr std::size_t RootEntry = Section + 16;
constexpr std::size_t TypeDirectory = 24;
constexpr std::size_t TypeEntry = Section + 40;
constexpr std::size_t LanguageEntry = Section + 64;
constexpr std::size_t DataEntry = Section + 72;
constexpr std::uint32_t High = 0x80000000u;

TEST(ResourceFile, MalformedResourceDirectoriesFailToOpen) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"a type that points back at the root", [](Bytes& b) { put32(b, RootEntry + 4, High); }},
        {"a name that points at its own type",
         [](Bytes& b) { put32(b, TypeEntry + 4, High | TypeDirectory); }},
        {"a directory below the language level",
         [](Bytes& b) { put32(b, LanguageEntry + 4, High | 72); }},
        {"more entries than the bytes hold", [](Bytes& b) { put16(b, Section + 14, 0xFFFF); }},
        {"a directory outside the file",
         [](Bytes& b) { put32(b, RootEntry + 4, High | 0x7FFFFFF0); }},
        {"a name outside the file", [](Bytes& b) { put32(b, RootEntry, High | 0x7FFFFFF0); }},
        {"a name longer than the file",
         [](Bytes& b) { put16(b, Section + (get32(b, RootEntry) & ~High), 0xFFFF); }},
        {"a data entry outside the file",
         [](Bytes& b) { put32(b, LanguageEntry + 4, 0x7FFFFFF0); }},
        {"data running past the end", [](Bytes& b) { put32(b, DataEntry + 4, 0xFFFFFFFF); }},
        {"data before the section", [](Bytes& b) { put32(b, DataEntry, 0x10); }},
    };
    const Bytes intact = oneResourcePe();
    auto file = openResourceImage(intact);
    ASSERT_TRUE(file);
    EXPECT_EQ(bytesOf(lookupResource(*file, u"DLLFILE", u"LIBEAY32DLL", 0, true)), CryptoBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = damagedPe(c.damage);
        errno = 0;
        EXPECT_FALSE(openResourceImage(image));
        EXPECT_EQ(errno, ENOEXEC);
    }
}

TEST(ResourceFile, SharedDirectoriesCannotMultiplyTheTree) {
    // Every entry of three directories refers to the same next directory:
    // 200 + 200^2 + 200^3 nodes from a few kilobytes, were it built.
    constexpr std::uint16_t Fan = 200;
    const std::size_t directory = 16 + 8 * Fan;
    Bytes section(3 * directory + 16);
    for (std::size_t level = 0; level < 3; ++level) {
        const std::size_t at = level * directory;
        put16(section, at + 14, Fan);
        for (std::size_t i = 0; i < Fan; ++i) {
            put32(section, at + 16 + 8 * i, std::uint32_t(i));
            put32(section, at + 20 + 8 * i,
                  level < 2 ? High | std::uint32_t(at + directory) : std::uint32_t(3 * directory));
        }
    }
    put32(section, 3 * directory, test::ResourceSectionAddress);
    EXPECT_FALSE(openResourceImage(test::minimalPe(section)));
}

} // namespace
} // namespace cfgvault

// The executable resource reader on the programs the Windows build made (not
// a PE file a test put together): each carries its version resource, as the
// file properties show it, and the reader finds and extracts it.
#include "resources/ResourceExtraction.h"
#include "resources/TlsLibraries.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cfgvault;

namespace {

QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

TEST(RealExecutableTest, EachProgramCarriesItsVersionResource) {
    const QString bundle = qEnvironmentVariable("CFGVAULT_WINDOWS_BUNDLE");
    if (bundle.isEmpty())
        GTEST_SKIP() << "CFGVAULT_WINDOWS_BUNDLE names no Windows build";
    constexpr std::uint16_t VersionType = 16; // RT_VERSION
    for (const QString program : {"cfgvault.exe", "cfgvault-window.exe"}) {
        SCOPED_TRACE(program.toStdString());
        QTemporaryDir folder;
        const std::filesystem::path target = folder.filePath("version.bin").toStdString();
        ASSERT_TRUE(extractResource((bundle + "/" + program).toStdString(), ResourceId(VersionType),
                                    ResourceId(std::uint16_t(1)), target));
        QFile extracted(QString::fromStdString(target.string()));
        ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
        const QByteArray version = extracted.readAll();
        EXPECT_TRUE(version.contains(utf16("VS_VERSION_INFO")));
        EXPECT_TRUE(version.contains(utf16(QStringLiteral(CFGVAULT_VERSION))));
        EXPECT_TRUE(version.contains(utf16(program)));
        // Nothing is found that the program does not carry.
        EXPECT_FALSE(extractResource((bundle + "/" + program).toStdString(), u"DLLFILE",
                                     u"LIBEAY32DLL", folder.filePath("none").toStdString()));
    }
}

// Each program carries the TLS libraries the zip ships beside it, byte for
// byte, to write back when they go missing.
TEST(RealExecutableTest, EachProgramCarriesTheTlsLibrariesBesideIt) {
    const QString bundle = qEnvironmentVariable("CFGVAULT_WINDOWS_BUNDLE");
    if (bundle.isEmpty())
        GTEST_SKIP() << "CFGVAULT_WINDOWS_BUNDLE names no Windows build";
    for (const QString program : {"cfgvault.exe", "cfgvault-window.exe"}) {
        for (const TlsLibrary& library : TlsLibraries) {
            const QString name = QString::fromLatin1(library.fileName);
            SCOPED_TRACE((program + ": " + name).toStdString());
            QTemporaryDir folder;
            const std::filesystem::path target = folder.filePath(name).toStdString();
            ASSERT_TRUE(extractResource((bundle + "/" + program).toStdString(),
                                        TlsLibraryResourceType, library.resourceName, target));
            QFile carried(QString::fromStdString(target.string()));
            QFile shipped(bundle + "/" + name);
            ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
            ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
            EXPECT_EQ(carried.readAll(), shipped.readAll());
        }
    }
}

} // namespace

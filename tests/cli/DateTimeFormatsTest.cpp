// The dates and times of day file names and log lines: taken from the locale
// of the first start, then the same for every start whatever its own locale.
// The built program in real processes, each test with its own home.
#include "log/ActivityLog.h"
#include "platform/FieldText.h"
#include "support/CommandProcess.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"
#include "support/device/DeviceServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// The locale variables of one start: nothing removes the variable.
struct LocaleVariables {
    std::optional<QByteArray> all, time, lang;
};

class DateTimeFormatsTest : public ::testing::Test {
protected:
    CommandResult runUnder(const LocaleVariables& locale, const QStringList& arguments) const {
        ScopedEnvironment environment;
        environment.set("LC_ALL", locale.all);
        environment.set("LC_TIME", locale.time);
        environment.set("LANG", locale.lang);
        return runCommand(CFGVAULT_EXE, arguments, m_home.path());
    }

    TempHome m_home;
};

TEST_F(DateTimeFormatsTest, TheFirstStartStoresItsLocalesPatternsAndLaterStartsKeepThem) {
    const struct {
        LocaleVariables locale;
        QString date, time;
    } cases[] = {
        // What cron and services start in: the patterns of strftime's %x and %X there,
        // which named the files until now.
        {{.all = "C"}, "MM/dd/yy", "HH:mm:ss"},
        {{.lang = "C.UTF-8"}, "MM/dd/yy", "HH:mm:ss"},
        {{.lang = "POSIX"}, "MM/dd/yy", "HH:mm:ss"},
        // The short date and the long time of a desktop's locale, as Qt gives them.
        {{.time = "en_GB.UTF-8", .lang = "C.UTF-8"}, "dd/MM/yyyy", "HH:mm:ss t"},
        {{.lang = "en_US.UTF-8"}, "M/d/yy", "h:mm:ss AP t"},
        {{.all = "de_DE.UTF-8", .lang = "en_US.UTF-8"}, "dd.MM.yy", "HH:mm:ss t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toStdString());
        TempHome home; // a new user each
        const CommandResult first = runUnder(c.locale, {"settings"});
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        EXPECT_TRUE(first.out.contains(
            QRegularExpression("\ndate-format +" + QRegularExpression::escape(c.date) +
                               "\ntime-format +" + QRegularExpression::escape(c.time) + "\n")))
            << first.out.toStdString();
        EXPECT_EQ(sysValue("DateFormat"), c.date);
        EXPECT_EQ(sysValue("TimeFormat"), c.time);

        const CommandResult later = runUnder({.all = "fr_FR.UTF-8"}, {"settings"});
        ASSERT_EQ(later.exitCode, 0) << later.err.toStdString();
        EXPECT_EQ(sysValue("DateFormat"), c.date);
        EXPECT_EQ(sysValue("TimeFormat"), c.time);
    }
}

TEST_F(DateTimeFormatsTest, AMissingPatternIsStoredBesideOneTheUserChose) {
    setSys("DateFormat", "yyyy-MM-dd");
    ASSERT_EQ(runUnder({.lang = "en_GB.UTF-8"}, {"settings"}).exitCode, 0);
    EXPECT_EQ(sysValue("DateFormat"), QString("yyyy-MM-dd"));
    EXPECT_EQ(sysValue("TimeFormat"), QString("HH:mm:ss t"));
}

// The locale's own data for the C library, compiled into a folder of the test's
// (LOCPATH): without it the library would fall back to the C locale silently and
// write in it what any C start writes. Empty when the tools are missing.
QString compiledLocale(const QTemporaryDir& folder, const QString& name) {
    const QString localedef = QStandardPaths::findExecutable("localedef");
    if (localedef.isEmpty())
        return {};
    QProcess process;
    process.start(localedef, {"-i", "en_GB", "-f", "UTF-8", folder.filePath(name)});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return folder.path();
}

// A backup from the desktop and one from cron on the same day: one day file,
// and log lines whose dates and times read alike.
TEST_F(DateTimeFormatsTest, StartsUnderOtherLocalesWriteTheSameFileAndLogDates) {
    QTemporaryDir locales;
    const QString locpath = compiledLocale(locales, "en_GB.UTF-8");
    if (locpath.isEmpty())
        GTEST_SKIP() << "localedef cannot compile en_GB";
    ScopedEnvironment environment;
    environment.set("LOCPATH", QFile::encodeName(locpath));

    const QString store = m_home.path() + "/backups";
    QDir().mkpath(store);
    setSys("Path", store);
    setSys("Logging", "1");
    DeviceServer device;
    storeHost({.alias = "fw1", .host = device.hostPort()});

    const CommandResult desktop = runUnder({.all = "en_GB.UTF-8"}, {"backup"});
    ASSERT_EQ(desktop.exitCode, 0) << desktop.err.toStdString();
    const CommandResult cron = runUnder({.all = "C"}, {"backup"});
    ASSERT_EQ(cron.exitCode, 0) << cron.err.toStdString();

    ASSERT_EQ(device.requestCount(), 2);
    for (const RecordedRequest& request : device.requests())
        EXPECT_EQ(request.target, "/diag_backup.php");
    const QStringList files = QDir(store + "/fw1").entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression("^config-127\\.0\\.0\\.1-\\d\\d-\\d\\d-\\d{4}\\.xml$")
                    .match(files[0])
                    .hasMatch())
        << files[0].toStdString();

    QFile log(logFilePath(store));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList entries;
    for (const QString& line : QString::fromUtf8(log.readAll()).split("\r\n")) {
        if (line.contains("[Inf]"))
            entries << line;
    }
    ASSERT_EQ(entries.size(), 2);
    const QRegularExpression dateAndTime("^\\d\\d/\\d\\d/\\d{4}\\|\\d\\d:\\d\\d:\\d\\d \\S+\\|");
    for (const QString& entry : entries)
        EXPECT_TRUE(dateAndTime.match(entry).hasMatch()) << entry.toStdString();
    EXPECT_EQ(getField(entries[0], '|', 1), getField(entries[1], '|', 1));
}

} // namespace

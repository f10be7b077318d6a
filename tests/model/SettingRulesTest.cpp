// The setting rules: the defaults a missing value reads as, and the numbers a
// run acts on.
#include "model/SettingRules.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace cfgvault;

namespace {

TEST(SettingRulesTest, EveryStoredValueHasTheDefaultOfAFirstStart) {
    const struct {
        const char* name;
        const char* defaultText;
    } cases[] = {
        {"DHours", "00"},
        {"DMinutes", "00"},
        {"RHours", "00"},
        {"RMinutes", "00"},
        {"DMonday", "0"},
        {"DSunday", "0"},
        {"RWednesday", "0"},
        {"DSchedMenu", "Every day"},
        {"RSchedMenu", "Every day"},
        {"DScheduling", "0"},
        {"RScheduling", "0"},
        {"Logging", "0"},
        {"Start", "0"},
        {"Minimized", "0"},
        {"DTries", "2"},
        {"RTries", "2"},
        {"Parallel", "1"},
        {"History", "1"},
        {"KeepDays", "0"},
        {"AttemptDeadline", "300"},
        {"Proxy", "system"},
        {"Path", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settingDefault(QString::fromLatin1(c.name)), QString::fromLatin1(c.defaultText));
    }
    EXPECT_THROW(settingDefault(QStringLiteral("Retries")), std::logic_error);
}

TEST(SettingRulesTest, ARunActsOnNumbersOfTheUsableRangeAndOnTheDefaultOtherwise) {
    const struct {
        const char* storedName;
        const char* text;
        qint64 number;
    } cases[] = {
        {"Parallel", "32", 32},
        {"Parallel", "33", 1},
        {"Parallel", "0", 1},
        {"Parallel", "04", 4},
        {"Parallel", "four", 1},
        {"KeepDays", "100000", 100000},
        {"KeepDays", "100001", 0},
        {"KeepDays", "-1", 0},
        {"KeepDays", "", 0},
        {"AttemptDeadline", "1", 1},
        {"AttemptDeadline", "0", 300},
        {"AttemptDeadline", "86400", 86400},
        {"AttemptDeadline", "86401", 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storedName) + " " + c.text);
        EXPECT_EQ(settingRuleStoring(QString::fromLatin1(c.storedName))
                      .usableNumber(QString::fromLatin1(c.text)),
                  c.number);
    }
}

TEST(SettingRulesTest, TheRetryListsOfferTheRangeThatSetTakes) {
    const SettingRule& retries = settingRuleStoring(QStringLiteral("RTries"));
    EXPECT_EQ(retries.offeredNumbers().first(), QStringLiteral("2"));
    EXPECT_EQ(retries.offeredNumbers().last(), QStringLiteral("15"));
    EXPECT_TRUE(storedValues(retries, QStringLiteral("15")).has_value());
    EXPECT_FALSE(storedValues(retries, QStringLiteral("16")).has_value());
}

} // namespace

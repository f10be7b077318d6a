/*
 * Checks the number parser twice over: a table pairs each text with the number or nullopt expected
 * of parseWholeNumber, then strToInt is called directly, where bad text shows as an exception
 * instead of an empty result.
 */
#include "store/WholeNumber.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace cfgvault;

TEST(WholeNumber, TakesBlanksASignAndDigitsOnly) {
    // The two 20-digit texts lie beyond qint64, whose maximum has 19 digits, and must give
    // nullopt, not a wrapped or clamped number.
    const struct {
        const char16_t* text;
        std::optional<qint64> number;
    } cases[] = {
        {u"0", 0},
        {u"42", 42},
        {u"007", 7},
        {u"   7", 7},
        {u"+5", 5},
        {u"-5", -5},
        {u"  -12", -12},
        {u"9223372036854775799", Q_INT64_C(9223372036854775799)},
        {u"-9223372036854775799", -Q_INT64_C(9223372036854775799)},
        {u"99999999999999999999", std::nullopt},
        {u"-99999999999999999999", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u"+-5", std::nullopt},
        {u"-+5", std::nullopt},
        {u"--5", std::nullopt},
        {u"- 5", std::nullopt},
        {u"5 ", std::nullopt},
        {u"\t5", std::nullopt},
        {u"5x", std::nullopt},
        {u"0x10", std::nullopt},
        {u"1e3", std::nullopt},
        {u"1.0", std::nullopt},
        {u"\uff15", std::nullopt},       // a fullwidth 5
        {u"\u0661\u0662", std::nullopt}, // Arabic-Indic digits
        {u"\u00b2", std::nullopt},       // superscript two
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // EXPECT lets the loop go on after a mismatch, so one run reports every failing row, each
        // with its text.
        EXPECT_EQ(parseWholeNumber(text), c.number) << text.toStdString();
    }
    EXPECT_EQ(strToInt(QStringLiteral(" -3")), -3);
    try {
        strToInt(QStringLiteral("3x"));
        // Reached only if strToInt returned; FAIL then leaves the test.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "'3x' is not a valid integer value");
    }
}

/*
 * Decides whether a date or time pattern can be used, and gives the reason when it cannot. Both
 * public checks format a fixed sample moment in the C locale and hand the result, with the letters
 * that count as fields, to one shared routine. That routine stops at the first failed test, so a
 * pattern with several faults reports one.
 */
#include "platform/DateTimePatternCheck.h"

#include <QDateTime>
#include <QLocale>

namespace cfgvault {

namespace {

// Any moment shows whether a pattern writes anything at all.
const QDate SampleDate(2026, 12, 18);
const QTime SampleTime(22, 5, 7);

// The letters of a pattern outside its quoted text, the only ones Qt takes for
// fields. Two quotes in a row are one literal quote, inside quotes or not.
QString unquotedLetters(const QString& pattern) {
    // For "'day' d" this gives "d": the quoted letters are left out.
    QString letters;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // A doubled quote is skipped as a pair and leaves the quoted state as it was.
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\''))
                ++i;
            else
                quoted = !quoted;
        } else if (!quoted && c.isLetter()) {
            letters += c;
        }
    }
    return letters;
}

// Case counts: "HH:mm" fails as a date, because neither "H" nor "m" is among "dMy".
bool holdsAnyOf(const QString& letters, QLatin1StringView fields) {
    for (const QChar c : letters) {
        if (fields.contains(c))
            return true;
    }
    return false;
}

Result<void> checkPattern(const QString& pattern, const QString& sample, QLatin1StringView fields,
                          const QString& missing) {
    for (const QChar c : pattern) {
        if (c.category() == QChar::Other_Control)
            return Failure{QStringLiteral("a line break or other control character would split "
                                          "the log's lines")};
    }
    if (pattern.contains(QLatin1Char('|')))
        return Failure{QStringLiteral("\"|\" separates the fields of the log's lines")};
    if (sample.isEmpty())
        return Failure{QStringLiteral("it writes nothing")};
    // Quoted text alone gets past the empty test, as "'log'" writes log, but it has no field and
    // is refused here.
    if (!holdsAnyOf(unquotedLetters(pattern), fields))
        return Failure{missing};
    return {};
}

} // namespace

Result<void> checkDatePattern(const QString& pattern) {
    return checkPattern(pattern, QLocale::c().toString(SampleDate, pattern),
                        QLatin1StringView("dMy"),
                        QStringLiteral("it has no day, month or year (d, M or y)"));
}

Result<void> checkTimePattern(const QString& pattern) {
    return checkPattern(pattern, QLocale::c().toString(QDateTime(SampleDate, SampleTime), pattern),
                        QLatin1StringView("hHms"),
                        QStringLiteral("it has no hour, minute or second (h, H, m or s)"));
}

} // namespace cfgvault

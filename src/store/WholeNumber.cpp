#include "store/WholeNumber.h"

#include <stdexcept>

namespace cfgvault {

std::optional<qint64> parseWholeNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        if (value > (Q_INT64_C(0x7fffffffffffffff) - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return negative ? -value : value;
}

qint64 StrToInt(const QString& text) {
    if (const auto value = parseWholeNumber(text))
        return *value;
    throw std::runtime_error(
        QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

} // namespace cfgvault

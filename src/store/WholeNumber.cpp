#include "store/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace cfgvault {

std::optional<qint64> parseWholeNumber(const QString& text) {
    // Digits and signs are ASCII; any other character turns into one that is none.
    const QByteArray latin1 = text.toLatin1();
    std::string_view rest(latin1.constData(), size_t(latin1.size()));
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    // The conversion takes a "-" of its own, but no "+".
    if (rest.starts_with('+')) {
        rest.remove_prefix(1);
        if (rest.starts_with('-'))
            return std::nullopt;
    }
    qint64 value = 0;
    const char* const end = rest.data() + rest.size();
    const auto [stop, error] = std::from_chars(rest.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

qint64 strToInt(const QString& text) {
    if (const auto value = parseWholeNumber(text))
        return *value;
    throw std::runtime_error(
        QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

} // namespace cfgvault

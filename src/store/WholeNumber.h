#pragma once

#include <QString>

#include <optional>

namespace cfgvault {

// A text read as a decimal whole number, as settings texts are read: optional
// leading blanks, an optional sign, then digits only. Nothing when it is not one.
std::optional<qint64> parseWholeNumber(const QString& text);

// The same, throwing std::runtime_error "'text' is not a valid integer value".
qint64 strToInt(const QString& text);

} // namespace cfgvault

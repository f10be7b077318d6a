#pragma once

#include <QString>

namespace cfgvault {

// The name under which the store compares key and value names: each character
// upper-cased on its own, as the registry compares them. One character always
// stays one character, so "Straße" and "STRASSE" remain two names.
QString foldName(const QString& name);

// UTF-8 bytes as text, exactly: a leading U+FEFF is a character of the text,
// not a byte order mark to drop.
QString decodeUtf8(const char* bytes, qsizetype size);

} // namespace cfgvault

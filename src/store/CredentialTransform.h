#pragma once

#include <QString>

namespace cfgvault {

// The key of the credential transform: a control character, so that no text the
// host editor accepts (it refuses control characters) turns into a zero, and the
// transformed text stays ordinary text.
inline constexpr char32_t CredentialKey = 0x1F;

// The reversible transform of User and Pass between the store and memory:
// the text is cut to its first 255 characters, and each character is combined by
// exclusive-or with CredentialKey. Both directions (1: before writing, 0: after
// reading) do the same, so applying it twice gives back the cut text.
QString credentialTransform(const QString& text, int direction);

} // namespace cfgvault

#pragma once

namespace cfgvault::AsciiText {

// The blanks of HTML and HTTP between words and attributes.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII lower case; other bytes as they are, whatever the locale.
inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace cfgvault::AsciiText

/*
 * Rewrites control characters as visible text, one UTF-16 unit at a time. Surrogates lie above
 * 0x9F, so their pairs pass through unchanged.
 */
#include "cli/VisibleControls.h"

namespace cfgvault {

namespace {

bool staysAsItIs(char16_t c) {
    return (c >= 0x20 && c < 0x7F) || c > 0x9F || c == u'\t' || c == u'\n';
}

void appendVisible(QString& out, char16_t c) {
    if (c < 0x20) {
        out += QLatin1Char('^');
        // Adding 0x40 gives the caret letter: ESC, 0x1B, becomes 0x5B, which is "[".
        out += QChar(char16_t(c + 0x40));
    } else if (c == 0x7F) {
        out += QLatin1StringView("^?");
    } else {
        // Only 0x80 to 0x9F get here, so two digits are enough.
        out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
}

} // namespace

QString visibleControls(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && staysAsItIs(text[first].unicode()))
        ++first;
    // Text without such characters is returned as it is, with no second string built.
    if (first == text.size())
        return text;
    QString out = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (staysAsItIs(c))
            out += QChar(c);
        else
            appendVisible(out, c);
    }
    return out;
}

} // namespace cfgvault

#include "store/CredentialTransform.h"

#include <QList>

namespace cfgvault {

QString credentialTransform(const QString& text, int /*direction*/) {
    constexpr qsizetype MaxCharacters = 255;
    QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() > MaxCharacters)
        codePoints.resize(MaxCharacters);
    // Character by character: QString::fromUcs4 would take a leading U+FEFF
    // (what U+FEE0 becomes) for a byte order mark and drop it.
    QString result;
    result.reserve(codePoints.size());
    for (const uint cp : codePoints)
        result += QChar::fromUcs4(char32_t(cp ^ CredentialKey));
    return result;
}

} // namespace cfgvault

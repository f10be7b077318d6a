#include "store/CredentialTransform.h"

#include <QList>

namespace cfgvault {

QString CredentialTransform(const QString& text, int /*direction*/) {
    constexpr qsizetype maxCharacters = 255;
    QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() > maxCharacters)
        codePoints.resize(maxCharacters);
    // Character by character: QString::fromUcs4 would take a leading U+FEFF
    // (what U+FEE0 becomes) for a byte order mark and drop it.
    QString result;
    result.reserve(codePoints.size());
    for (const uint cp : codePoints)
        result += QChar::fromUcs4(char32_t(cp ^ CredentialKey));
    return result;
}

} // namespace cfgvault

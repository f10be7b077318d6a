#include "store/CredentialTransform.h"

#include <QList>

namespace cfgvault {

QString CredentialTransform(const QString& text, int /*direction*/) {
    constexpr qsizetype maxCharacters = 255;
    QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() > maxCharacters)
        codePoints.resize(maxCharacters);
    for (uint& cp : codePoints)
        cp ^= CredentialKey;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                             codePoints.size());
}

} // namespace cfgvault

#include "store/StoreText.h"

#include <QStringDecoder>

#include <algorithm>

namespace cfgvault {

QString foldName(const QString& name) {
    // Nearly every name is ASCII, where the one-to-one upper case is the
    // string's own (which also keeps the text shared when nothing changes).
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return name.toUpper();
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            folded += QChar::fromUcs4(QChar::toUpper(QChar::surrogateToUcs4(c, name[++i])));
        } else {
            folded += c.toUpper();
        }
    }
    return folded;
}

QString decodeUtf8(const char* bytes, qsizetype size) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes, size));
}

} // namespace cfgvault

#include "store/StoreText.h"

#include <QStringDecoder>

namespace cfgvault {

QString foldName(const QString& name) {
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

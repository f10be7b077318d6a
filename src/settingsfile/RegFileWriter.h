#pragma once

#include "store/StoreDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cfgvault {

// Formats a key tree in the registry editor's current export form, byte for byte as
// that editor writes it: UTF-16LE with a byte-order mark, CR LF line ends, the header,
// then each key as "[HKEY_CURRENT_USER\path]" with its values and a blank line.
class RegFileWriter {
public:
    // keys: paths below HKEY_CURRENT_USER, parents before children, each key's values
    // in the order they are to appear. fileName only names the file in errors: a key
    // whose name holds a line break or a NUL character cannot be written.
    static QByteArray format(const QList<StoreKey>& keys, const QString& fileName);

private:
    explicit RegFileWriter(const QString& fileName) : m_fileName(fileName) {}
    void writeKey(const StoreKey& key);
    void writeValue(const StoreValue& value);
    int writeValueName(const QString& name);
    void writeString(const QString& text);
    void writeDword(const QByteArray& data);
    void writeHex(quint32 type, const QByteArray& data, int lineLength);
    void writeEscaped(QStringView text);
    QByteArray toUtf16LittleEndian() const;

    QString m_fileName;
    QString m_text;
};

} // namespace cfgvault

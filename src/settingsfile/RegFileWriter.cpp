#include "settingsfile/RegFileWriter.h"

#include "settingsfile/SettingsFileError.h"
#include "store/KeyPaths.h"

#include <QStringEncoder>
#include <QtEndian>

namespace cfgvault {

namespace {

const QString Header = QStringLiteral("Windows Registry Editor Version 5.00");
const QLatin1StringView NewLine("\r\n");

// The editor breaks a hex line once it has reached this many characters, ending it
// with "\" and going on after two blanks.
constexpr int HexLineLimit = 77;
const QLatin1StringView HexContinuation("\\\r\n  ");

constexpr char HexDigits[] = "0123456789abcdef";

// A name or a text holds no line break or NUL character in the file: the editor
// writes strings and value names only up to a NUL, and escapes line breaks in them.
QStringView upToNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? QStringView(text) : QStringView(text).left(nul);
}

} // namespace

QByteArray RegFileWriter::format(const QList<StoreKey>& keys, const QString& fileName) {
    RegFileWriter writer(fileName);
    writer.m_text.reserve(4096 + keys.size() * 256);
    writer.m_text += Header;
    writer.m_text += NewLine;
    for (const StoreKey& key : keys)
        writer.writeKey(key);
    writer.m_text += NewLine;
    return writer.toUtf16LittleEndian();
}

void RegFileWriter::writeKey(const StoreKey& key) {
    for (QChar c : key.path) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull())
            throw SettingsFileError::saving(
                m_fileName, QStringLiteral("the key \"%1\" has a name that the file cannot hold "
                                           "(a line break or a NUL character)")
                                .arg(key.path));
    }
    m_text += NewLine;
    m_text += QLatin1Char('[');
    m_text += CurrentUserRootName;
    m_text += QLatin1Char('\\');
    m_text += key.path;
    m_text += QLatin1Char(']');
    m_text += NewLine;
    for (const StoreValue& value : key.values)
        writeValue(value);
}

void RegFileWriter::writeValue(const StoreValue& value) {
    if (value.name.contains(QChar(0)))
        throw SettingsFileError::saving(
            m_fileName, QStringLiteral("the value \"%1\" has a name that the file cannot hold "
                                       "(a NUL character)")
                            .arg(upToNul(value.name)));
    const int nameLength = writeValueName(value.name);
    if (value.type == RegSz)
        writeString(value.text);
    else if (value.type == RegDword && value.data.size() == 4)
        writeDword(value.data);
    else
        writeHex(value.type, value.data, nameLength);
    m_text += NewLine;
}

// Returns the length of what it wrote: the hex data's line breaks count from there.
int RegFileWriter::writeValueName(const QString& name) {
    const qsizetype start = m_text.size();
    if (name.isEmpty()) {
        m_text += QLatin1StringView("@=");
    } else {
        m_text += QLatin1Char('"');
        writeEscaped(name);
        m_text += QLatin1StringView("\"=");
    }
    return int(m_text.size() - start);
}

void RegFileWriter::writeString(const QString& text) {
    m_text += QLatin1Char('"');
    writeEscaped(upToNul(text));
    m_text += QLatin1Char('"');
}

void RegFileWriter::writeEscaped(QStringView text) {
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            m_text += QLatin1StringView("\\\\");
            break;
        case u'"':
            m_text += QLatin1StringView("\\\"");
            break;
        case u'\n':
            m_text += QLatin1StringView("\\n");
            break;
        case u'\r':
            m_text += QLatin1StringView("\\r");
            break;
        default:
            m_text += c;
        }
    }
}

void RegFileWriter::writeDword(const QByteArray& data) {
    const quint32 number = qFromLittleEndian<quint32>(data.constData());
    m_text += QLatin1StringView("dword:");
    m_text += QString::number(number, 16).rightJustified(8, QLatin1Char('0'));
}

// "hex:" for binary data, "hex(N):" with N in lowercase hex for every other type;
// lines wrap as the editor wraps them, counting from the start of the value line.
void RegFileWriter::writeHex(quint32 type, const QByteArray& data, int lineLength) {
    const qsizetype tagStart = m_text.size();
    if (type == RegBinary)
        m_text += QLatin1StringView("hex:");
    else
        m_text += QStringLiteral("hex(%1):").arg(type, 0, 16);
    lineLength += int(m_text.size() - tagStart);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        m_text += QLatin1Char(HexDigits[byte >> 4]);
        m_text += QLatin1Char(HexDigits[byte & 0xf]);
        if (i + 1 == data.size())
            break;
        m_text += QLatin1Char(',');
        lineLength += 3;
        if (lineLength >= HexLineLimit) {
            m_text += HexContinuation;
            lineLength = 2;
        }
    }
}

// Unit for unit, after the byte-order mark.
QByteArray RegFileWriter::toUtf16LittleEndian() const {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(m_text);
}

} // namespace cfgvault

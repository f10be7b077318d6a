#include "settingsfile/RegFileReader.h"

#include "model/HostFieldRules.h"
#include "model/HostRepository.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreText.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

namespace cfgvault {

namespace {

const QLatin1StringView Version5Header("Windows Registry Editor Version 5.00");
const QLatin1StringView Regedit4Header("REGEDIT4");
const QLatin1StringView RootName("HKEY_CURRENT_USER\\Software\\CfgVault");

// How deep a key may lie below the root key. cfgvault's own keys lie two levels
// below it; a deeper tree is no set-up of cfgvault's, and every later export would
// have to walk it.
constexpr qsizetype DeepestKey = 64;

// Windows-1252 for the bytes 0x80 to 0x9F; the five bytes it leaves unassigned keep
// their value, as Windows converts them. Every other byte is its own code point.
constexpr char16_t CodePageHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t fromCodePage(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return (b >= 0x80 && b < 0xA0) ? CodePageHigh[b - 0x80] : char16_t(b);
}

QString codePageText(const char* data, qsizetype size) {
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(fromCodePage(data[i]));
    return text;
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

qsizetype skipBlanks(QStringView text, qsizetype pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A piece of the file quoted in a message: short enough for an error box.
QString excerpt(QStringView text) {
    constexpr qsizetype Limit = 40;
    return text.size() <= Limit ? text.toString()
                                : text.left(Limit).toString() + QLatin1StringView("...");
}

QString unknownType(QStringView data) {
    return QStringLiteral("unknown value type \"%1\" (a value is a quoted string, dword:, hex: "
                          "or hex(N): with N of 1 to 8 hex digits)")
        .arg(excerpt(data));
}

bool hasUnpairedSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

QByteArray toUtf16LittleEndian(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return encoder.encode(text);
}

// UTF-16LE bytes, an even number of them, as text unit for unit: a byte-order
// mark stays a character, and an unpaired surrogate stays for the checks to
// find.
QString fromUtf16LittleEndian(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless |
                                                        QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// A rule's message as part of the file's error, which ends with a full stop of
// its own.
QString withoutFullStop(QString why) {
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return why;
}

// Whether the store reads the value as text (SettingsStore::textOf).
bool isText(const StoreValue& value) {
    return value.type == RegSz || value.type == RegExpandSz;
}

// The field of a host that a value sets, for the values whose text the field rules
// govern; User and Pass are stored transformed.
// Value names compare as the store compares them.
std::optional<HostField> governedField(const QString& valueName) {
    const QString folded = foldName(valueName);
    if (folded == QLatin1StringView("HOST"))
        return HostField::Host;
    if (folded == QLatin1StringView("USER"))
        return HostField::User;
    if (folded == QLatin1StringView("PASS"))
        return HostField::Password;
    return std::nullopt;
}

} // namespace

RegFileReader::RegFileReader(const QByteArray& content, const QString& fileName,
                             HostFields hostFields)
    : m_content(content), m_fileName(fileName), m_hostFields(hostFields) {}

ParsedSettings RegFileReader::read() {
    decode();
    readHeader();
    for (int index = 1; index < m_lines.size(); ++index)
        readLine(index);
    return ParsedSettings{m_fileName, m_form, m_keys};
}

void RegFileReader::fail(int index, const QString& problem) const {
    throw SettingsFileError::loading(m_fileName, index + 1, problem);
}

// A byte-order mark says UTF-16LE or UTF-8; without one, the older form is in the
// Windows-1252 code page and the current form in UTF-8. The whole file is decoded
// once; its lines are views of that text.
void RegFileReader::decode() {
    if (m_content.startsWith("\xff\xfe")) {
        const qsizetype units = (m_content.size() - 2) / 2;
        m_text = fromUtf16LittleEndian(QByteArrayView(m_content).sliced(2, units * 2));
        m_lines = splitLines(QStringView(m_text));
        if (m_content.size() % 2 != 0)
            fail(int(m_lines.size()) - 1, QStringLiteral("the file ends in the middle of a "
                                                         "UTF-16 character"));
        return;
    }
    const qsizetype from = m_content.startsWith("\xef\xbb\xbf") ? 3 : 0;
    const QByteArrayView bytes = QByteArrayView(m_content).sliced(from);
    const QList<LineSpan> byteLines = splitLines(bytes);
    const QByteArrayView header = bytes.sliced(0, byteLines.first().end).trimmed();
    const bool codePage = from == 0 && header == QByteArrayView("REGEDIT4");
    m_encoding = codePage ? Encoding::CodePage : Encoding::Utf8;

    // Line ends are single bytes in both encodings and decode to one character each.
    m_text = QString(bytes.size(), Qt::Uninitialized);
    QChar* const begin = m_text.data();
    QChar* out = begin;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    m_lines.reserve(byteLines.size());
    for (const LineSpan& span : byteLines) {
        const QByteArrayView lineBytes = bytes.sliced(span.begin, span.end - span.begin);
        QChar* const lineStart = out;
        if (codePage) {
            for (char byte : lineBytes)
                *out++ = QChar(fromCodePage(byte));
        } else {
            out = utf8.appendToBuffer(out, lineBytes);
            if (utf8.hasError() && m_invalidLine < 0)
                m_invalidLine = int(m_lines.size());
            utf8.resetState();
        }
        m_lines.append({lineStart - begin, out - begin});
        if (span.end < bytes.size())
            *out++ = QLatin1Char('\n');
    }
    m_text.truncate(out - begin);
}

// Lines end with CR LF, LF or a lone CR, as the registry editor reads them.
template <typename Text> QList<RegFileReader::LineSpan> RegFileReader::splitLines(Text text) {
    QList<LineSpan> lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append({begin, i});
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    lines.append({begin, text.size()});
    return lines;
}

// Lines are checked as they are read, so that the first fault in the file is the one
// reported, whatever its kind.
QStringView RegFileReader::line(int index) const {
    if (index == m_invalidLine)
        fail(index, QStringLiteral("the line is not valid UTF-8"));
    const LineSpan span = m_lines[index];
    const QStringView text = QStringView(m_text).sliced(span.begin, span.end - span.begin);
    if (text.contains(QChar(0)))
        fail(index, QStringLiteral("the line holds a NUL character"));
    if (m_encoding == Encoding::Utf16 && hasUnpairedSurrogate(text))
        fail(index, QStringLiteral("the line holds an unpaired UTF-16 surrogate"));
    return text;
}

void RegFileReader::readHeader() {
    const QStringView header = line(0).trimmed();
    if (header == Version5Header)
        m_form = RegFileForm::Version5;
    else if (header == Regedit4Header)
        m_form = RegFileForm::Regedit4;
    else
        fail(0, QStringLiteral("the first line must be \"%1\" or \"%2\"")
                    .arg(Version5Header, Regedit4Header));
}

void RegFileReader::readLine(int& index) {
    const QStringView text = line(index);
    const qsizetype pos = skipBlanks(text, 0);
    if (pos == text.size() || text[pos] == QLatin1Char(';'))
        return;
    if (text[pos] == QLatin1Char('['))
        readKey(text, pos, index);
    else if (text[pos] == QLatin1Char('@') || text[pos] == QLatin1Char('"'))
        readValue(index, text, pos);
    else
        fail(index, QStringLiteral("unexpected text \"%1\": a line holds a key, a value or a "
                                   "comment")
                        .arg(excerpt(text.sliced(pos))));
}

// "[path]" or "[-path]". The name ends at the last "]" of the line, as in the registry
// editor, so a key name may hold "]".
void RegFileReader::readKey(QStringView text, qsizetype pos, int index) {
    const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
    if (close <= pos)
        fail(index, QStringLiteral("the key name is not closed by \"]\""));
    expectLineEnd(text, close + 1, index, QStringLiteral("the key name"));
    QStringView name = text.sliced(pos + 1, close - pos - 1);
    const bool erase = name.startsWith(QLatin1Char('-'));
    if (erase)
        name = name.sliced(1);
    const QString path = storePath(name, index, erase);
    m_keys.append(ParsedKey{path, erase, {}, index + 1});
    m_hostAlias = erase ? QString() : hostAliasOf(path);
}

// The Alias when path is a host's own key, else nothing.
QString RegFileReader::hostAliasOf(const QString& path) {
    const QStringList parts = StoreDatabase::splitPath(path);
    const QStringList hosts = StoreDatabase::splitPath(HostsKeyPath);
    if (parts.size() != hosts.size() + 1)
        return QString();
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (parts[i].compare(hosts[i], Qt::CaseInsensitive) != 0)
            return QString();
    }
    return parts.last();
}

// The program reads its settings, and a host's values of the names it knows,
// as text, and writes nothing else there: a number or bytes in their place
// would make every later reading of the settings, or of the hosts, fail.
void RegFileReader::checkValueType(const StoreValue& value, int index) const {
    if (m_hostFields == HostFields::Unchecked || isText(value))
        return;
    if (!m_hostAlias.isEmpty() && HostRepository::readsAsText(value.name))
        fail(index, QStringLiteral("the host \"%1\" is refused: its value \"%2\" is not text")
                        .arg(m_hostAlias, value.name));
    if (foldName(m_keys.last().path) == foldName(SysKeyPath))
        fail(index, QStringLiteral("the setting \"%1\" is not text").arg(value.name));
}

// A host's Host, User and Pass obey the rules the host editor applies: a file
// cannot put into the store what the editor would refuse, such as a line break
// that forges a line of the log.
void RegFileReader::checkHostValue(const StoreValue& value, int index) const {
    const std::optional<HostField> field = governedField(value.name);
    if (m_hostFields == HostFields::Unchecked || m_hostAlias.isEmpty() || !field || !isText(value))
        return;
    QString text = SettingsStore::textOf(value, value.name);
    if (field != HostField::Host)
        text = credentialTransform(text, 0);
    if (const Result<void> checked = checkHostField(*field, text); !checked)
        fail(index, QStringLiteral("the host \"%1\" is refused: %2")
                        .arg(m_hostAlias, withoutFullStop(checked.reason())));
}

// The key's path below HKEY_CURRENT_USER, once it is known to lie in the program's
// tree and, for a host key that is written, to be named by a valid Alias.
QString RegFileReader::storePath(QStringView name, int index, bool erase) const {
    const QList<QStringView> parts = name.split(QLatin1Char('\\'));
    for (QStringView part : parts) {
        if (part.isEmpty())
            fail(index, QStringLiteral("the key \"%1\" has an empty name part").arg(name));
    }
    const QStringList root =
        QStringList{CurrentUserRootName} + StoreDatabase::splitPath(RootKeyPath);
    bool inside = parts.size() >= root.size();
    for (qsizetype i = 0; inside && i < root.size(); ++i)
        inside = parts[i].compare(root[i], Qt::CaseInsensitive) == 0;
    if (!inside)
        fail(index, QStringLiteral("the key \"%1\" lies outside %2").arg(name, RootName));
    if (parts.size() - root.size() > DeepestKey)
        fail(index, QStringLiteral("the key \"%1\" lies %2 levels below %3; a settings file "
                                   "holds no key deeper than %4 levels")
                        .arg(excerpt(name), QString::number(parts.size() - root.size()), RootName,
                             QString::number(DeepestKey)));

    // parts: HKEY_CURRENT_USER, Software, CfgVault, Hosts, the Alias, ...
    const QStringList hosts = StoreDatabase::splitPath(HostsKeyPath);
    const qsizetype hostsPart = hosts.size();
    if (!erase && parts.size() > hostsPart + 1 &&
        parts[hostsPart].compare(hosts.last(), Qt::CaseInsensitive) == 0) {
        const QString alias = parts[hostsPart + 1].toString();
        if (const Result<void> checked = checkAlias(alias); !checked) {
            fail(index, QStringLiteral("the host key \"%1\" is not named by a valid Alias: %2")
                            .arg(alias, withoutFullStop(checked.reason())));
        }
    }
    return name.sliced(parts.first().size() + 1).toString();
}

// "name"=data, @=data, "name"=- or @=-, below the last key line.
void RegFileReader::readValue(int& index, QStringView text, qsizetype pos) {
    const int first = index;
    QString name;
    if (text[pos] == QLatin1Char('@'))
        ++pos;
    else
        name = readQuoted(text, pos, index, QStringLiteral("the value name"));
    if (m_keys.isEmpty())
        fail(first, QStringLiteral("the value \"%1\" comes before the first key").arg(name));
    if (m_keys.last().erase)
        fail(first, QStringLiteral("the value \"%1\" follows the deletion of its key").arg(name));
    pos = skipBlanks(text, pos);
    if (pos == text.size() || text[pos] != QLatin1Char('='))
        fail(index, QStringLiteral("\"=\" expected after the value name \"%1\"").arg(name));
    pos = skipBlanks(text, pos + 1);
    if (pos < text.size() && text[pos] == QLatin1Char('-')) {
        expectLineEnd(text, pos + 1, index, QStringLiteral("\"-\""));
        m_keys.last().values.append(ParsedValue{StoreValue::string(name, {}), true, first + 1});
        return;
    }
    const StoreValue value = readData(index, name, text, pos);
    checkValueType(value, first);
    checkHostValue(value, first);
    m_keys.last().values.append(ParsedValue{value, false, first + 1});
}

StoreValue RegFileReader::readData(int& index, const QString& name, QStringView text,
                                   qsizetype pos) {
    const QStringView data = text.sliced(pos);
    if (data.startsWith(QLatin1Char('"'))) {
        const QString value = readQuoted(text, pos, index, QStringLiteral("the string"));
        expectLineEnd(text, pos, index, QStringLiteral("the string"));
        return StoreValue::string(name, value);
    }
    if (data.startsWith(QLatin1StringView("dword:")))
        return readDword(name, text, pos + 6, index);
    if (data.startsWith(QLatin1StringView("hex")))
        return readHex(index, name, text, pos);
    fail(index, unknownType(data));
}

StoreValue RegFileReader::readDword(const QString& name, QStringView text, qsizetype pos,
                                    int index) {
    pos = skipBlanks(text, pos);
    quint32 number = 0;
    int digits = 0;
    for (; pos < text.size() && hexDigit(text[pos]) >= 0; ++pos, ++digits)
        number = (number << 4) | quint32(hexDigit(text[pos]));
    if (digits < 1 || digits > 8)
        fail(index, QStringLiteral("a dword value needs 1 to 8 hex digits"));
    expectLineEnd(text, pos, index, QStringLiteral("the dword value"));
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(number, data.data());
    return StoreValue::raw(name, RegDword, data);
}

// "hex:" (binary) or "hex(N):" with the type N in hex, then bytes that may go on over
// lines ending in "\"; comment and blank lines may come between them.
StoreValue RegFileReader::readHex(int& index, const QString& name, QStringView text,
                                  qsizetype pos) {
    const QStringView tag = text.sliced(pos);
    quint32 type = RegBinary;
    pos += 3;
    if (pos < text.size() && text[pos] == QLatin1Char('(')) {
        qint64 number = 0;
        int digits = 0;
        for (++pos; pos < text.size() && hexDigit(text[pos]) >= 0 && digits <= 8; ++pos, ++digits)
            number = number * 16 + hexDigit(text[pos]);
        if (digits < 1 || digits > 8 || pos >= text.size() || text[pos] != QLatin1Char(')'))
            fail(index, unknownType(tag));
        type = quint32(number);
        ++pos;
    }
    if (pos >= text.size() || text[pos] != QLatin1Char(':'))
        fail(index, unknownType(tag));
    const int first = index;
    QByteArray bytes;
    QStringView continued;
    bool goesOn = readHexBytes(text, pos + 1, index, bytes);
    while (goesOn) {
        ++index;
        if (index >= m_lines.size())
            fail(first, QStringLiteral("the file ends inside this continued hex value"));
        continued = line(index);
        const qsizetype start = skipBlanks(continued, 0);
        if (start == continued.size() || continued[start] == QLatin1Char(';'))
            continue;
        if (hexDigit(continued[start]) < 0)
            fail(index, QStringLiteral("the hex value of the line before goes on, but this "
                                       "line holds no hex data"));
        goesOn = readHexBytes(continued, start, index, bytes);
    }
    return hexValue(name, type, bytes, first);
}

// Bytes of one or two hex digits separated by commas; a trailing comma may be
// followed by "\" to go on in the next line. Returns whether the data goes on.
bool RegFileReader::readHexBytes(QStringView text, qsizetype pos, int index, QByteArray& out) {
    bool afterComma = true;
    for (;;) {
        pos = skipBlanks(text, pos);
        if (pos == text.size() || text[pos] == QLatin1Char(';'))
            return false;
        const qsizetype item = pos;
        const auto broken = [&] {
            fail(index, QStringLiteral("broken hex data \"%1\": bytes are one or two hex "
                                       "digits separated by commas")
                            .arg(excerpt(text.sliced(item))));
        };
        if (text[pos] == QLatin1Char('\\')) {
            const qsizetype rest = skipBlanks(text, pos + 1);
            if (!afterComma || (rest < text.size() && text[rest] != QLatin1Char(';')))
                broken();
            return true;
        }
        int byte = hexDigit(text[pos]);
        if (!afterComma || byte < 0)
            broken();
        if (++pos < text.size() && hexDigit(text[pos]) >= 0)
            byte = byte * 16 + hexDigit(text[pos++]);
        out.append(char(byte));
        pos = skipBlanks(text, pos);
        afterComma = pos < text.size() && text[pos] == QLatin1Char(',');
        if (afterComma)
            ++pos;
        else if (pos < text.size() && text[pos] != QLatin1Char(';'))
            broken();
    }
}

// hex(1) is text. In the older form hex(2) and hex(7) hold code-page text, which the
// store keeps widened to UTF-16 as the registry does; every other type is kept as is.
StoreValue RegFileReader::hexValue(const QString& name, quint32 type, const QByteArray& bytes,
                                   int index) const {
    const bool codePage = m_encoding == Encoding::CodePage;
    if (type == RegSz) {
        QString text;
        if (codePage) {
            text = codePageText(bytes.constData(), bytes.size());
        } else {
            if (bytes.size() % 2 != 0)
                fail(index, QStringLiteral("the hex(1) text of \"%1\" has an odd number of "
                                           "bytes for UTF-16")
                                .arg(name));
            text = fromUtf16LittleEndian(bytes);
        }
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
        if (hasUnpairedSurrogate(text))
            fail(index, QStringLiteral("the hex(1) text of \"%1\" holds an unpaired UTF-16 "
                                       "surrogate")
                            .arg(name));
        return StoreValue::string(name, text);
    }
    if (codePage && (type == RegExpandSz || type == RegMultiSz))
        return StoreValue::raw(name, type,
                               toUtf16LittleEndian(codePageText(bytes.constData(), bytes.size())));
    return StoreValue::raw(name, type, bytes);
}

// A double-quoted text with the escapes \\ \" \n \r; pos moves past the closing quote.
QString RegFileReader::readQuoted(QStringView text, qsizetype& pos, int index,
                                  const QString& what) const {
    QString out;
    qsizetype i = pos + 1;
    while (i < text.size()) {
        qsizetype plain = i;
        while (plain < text.size() && text[plain] != QLatin1Char('"') &&
               text[plain] != QLatin1Char('\\'))
            ++plain;
        out += text.sliced(i, plain - i);
        if (plain == text.size())
            break;
        if (text[plain] == QLatin1Char('"')) {
            pos = plain + 1;
            return out;
        }
        if (plain + 1 == text.size())
            break; // a backslash at the end of the line escapes nothing
        const QChar escaped = text[plain + 1];
        switch (escaped.unicode()) {
        case u'\\':
        case u'"':
            out += escaped;
            break;
        case u'n':
            out += QLatin1Char('\n');
            break;
        case u'r':
            out += QLatin1Char('\r');
            break;
        default:
            fail(index, QStringLiteral("unknown escape \"\\%1\" in %2 (known are \\\\, \\\", "
                                       "\\n and \\r)")
                            .arg(escaped, what));
        }
        i = plain + 2;
    }
    fail(index, QStringLiteral("%1 is not closed by a double quote").arg(what));
}

// After a key name or a value only blanks and a comment may follow.
void RegFileReader::expectLineEnd(QStringView text, qsizetype pos, int index,
                                  const QString& what) const {
    pos = skipBlanks(text, pos);
    if (pos < text.size() && text[pos] != QLatin1Char(';'))
        fail(
            index,
            QStringLiteral("unexpected text \"%1\" after %2").arg(excerpt(text.sliced(pos)), what));
}

} // namespace cfgvault

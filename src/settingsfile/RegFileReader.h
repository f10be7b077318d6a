#pragma once

#include "settingsfile/SettingsFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace cfgvault {

// Reads a registry editor file, in the current form or the older "REGEDIT4" one, into
// a checked list of keys. It accepts what that editor writes and a careful hand
// writes; everything else is refused as a whole, naming the line, because an import
// must never apply half of a file.
//
// Encodings: a UTF-16LE or UTF-8 byte-order mark decides; without one, a file whose
// first line is "REGEDIT4" is in the Windows-1252 code page, any other in UTF-8. In a
// code-page file the data of hex(2) and hex(7) are code-page text, widened to UTF-16
// as the registry stores them; hex(1) is text in the file's encoding (UTF-16LE unless
// code page) up to its first NUL. Every other value keeps its bytes.
class RegFileReader {
public:
    RegFileReader(const QByteArray& content, const QString& fileName, HostFields hostFields);
    ParsedSettings read();

private:
    enum class Encoding { Utf16, Utf8, CodePage };
    struct LineSpan {
        qsizetype begin;
        qsizetype end;
    };

    void decode();
    template <typename Text> static QList<LineSpan> splitLines(Text text);
    QStringView line(int index) const;
    void readHeader();
    void readLine(int& index);
    void readKey(QStringView text, qsizetype pos, int index);
    QString storePath(QStringView name, int index, bool erase) const;
    static QString hostAliasOf(const QString& path);
    void checkValueType(const StoreValue& value, int index) const;
    void checkHostValue(const StoreValue& value, int index) const;
    void readValue(int& index, QStringView text, qsizetype pos);
    StoreValue readData(int& index, const QString& name, QStringView text, qsizetype pos);
    StoreValue readDword(const QString& name, QStringView text, qsizetype pos, int index);
    StoreValue readHex(int& index, const QString& name, QStringView text, qsizetype pos);
    bool readHexBytes(QStringView text, qsizetype pos, int index, QByteArray& out);
    StoreValue hexValue(const QString& name, quint32 type, const QByteArray& bytes,
                        int index) const;
    QString readQuoted(QStringView text, qsizetype& pos, int index, const QString& what) const;
    void expectLineEnd(QStringView text, qsizetype pos, int index, const QString& what) const;
    [[noreturn]] void fail(int index, const QString& problem) const;

    QByteArray m_content;
    QString m_fileName;
    HostFields m_hostFields;
    Encoding m_encoding = Encoding::Utf16;
    RegFileForm m_form = RegFileForm::Version5;
    QString m_text; // the whole file, decoded
    QList<LineSpan> m_lines;
    int m_invalidLine = -1; // the first line that is not valid UTF-8
    QList<ParsedKey> m_keys;
    QString m_hostAlias; // the host whose own key the value lines below belong to
};

} // namespace cfgvault

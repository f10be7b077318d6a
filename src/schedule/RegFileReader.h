#pragma once

#include "schedule/SettingsFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace cfgvault {

// Reads a registry editor file, in the current form or the older "REGEDIT4" one, into
// a checked list of keys. It accepts what that editor writes and a careful hand
// writes; everything else is refused as a whole, naming the line, because an import
// must never apply half of a file.
class RegFileReader {
public:
    RegFileReader(const QByteArray& content, const QString& fileName);
    ParsedSettings read();

private:
    enum class Encoding { Utf16, Utf8, CodePage };
    struct LineSpan {
        qsizetype begin;
        qsizetype end;
    };

    void detectEncoding();
    void splitLines(QStringView text);
    void splitLines(const QByteArray& bytes, qsizetype from);
    QString line(int index) const;
    void readHeader();
    void readLine(int& index);
    void readKey(QStringView text, qsizetype pos, int index);
    QString storePath(QStringView name, int index, bool erase) const;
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
    Encoding m_encoding = Encoding::Utf8;
    RegFileForm m_form = RegFileForm::Version5;
    QString m_wide; // the whole text of a UTF-16 file
    QList<LineSpan> m_lines;
    QList<ParsedKey> m_keys;
};

} // namespace cfgvault

#pragma once

#include "store/StoreDatabase.h"
#include "support/QtPrinters.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <ostream>

namespace cfgvault {

// Readable gtest output for store values and keys.
inline void PrintTo(const StoreValue& v, std::ostream* os) {
    *os << '{' << v.name.toStdString() << " type " << v.type << ' ';
    if (v.type == RegSz)
        *os << '"' << v.text.toStdString() << '"';
    else
        *os << v.data.toHex(' ').toStdString();
    *os << '}';
}
inline void PrintTo(const StoreKey& k, std::ostream* os) {
    *os << '[' << k.path.toStdString() << "]";
    for (const StoreValue& v : k.values) {
        *os << ' ';
        PrintTo(v, os);
    }
}

namespace test {

// The reference files of tests/fixtures/regedit, written by a real registry editor.
inline QString regeditFixture(const QString& name) {
    return QStringLiteral(REGEDIT_FIXTURES "/") + name;
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Text as the registry holds the string types other than a plain string.
inline QByteArray utf16le(const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

inline QByteArray dword(quint32 number) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(number, bytes.data());
    return bytes;
}

} // namespace test
} // namespace cfgvault

#pragma once

#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"

#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>

// Writing and reading the store the way the program does, for tests that set up
// hosts and settings "by hand" and check what the program stored.
namespace cfgvault::test {

struct TestHost {
    QString alias;
    QString host;
    QString status = QStringLiteral("ON");
    QString https = QStringLiteral("0");
    QString reboot = QStringLiteral("1");
    QString user = QStringLiteral("admin");
    QString pass = QStringLiteral("secret");
};

// Stores a host as the host editor's Save does: six values, credentials transformed.
inline void storeHost(const TestHost& h) {
    SettingsStore store(HostsKeyPath);
    store.writeString(h.alias, QStringLiteral("Host"), h.host);
    store.writeString(h.alias, QStringLiteral("User"), credentialTransform(h.user, 1));
    store.writeString(h.alias, QStringLiteral("Pass"), credentialTransform(h.pass, 1));
    store.writeString(h.alias, QStringLiteral("Status"), h.status);
    store.writeString(h.alias, QStringLiteral("Https"), h.https);
    store.writeString(h.alias, QStringLiteral("Reboot"), h.reboot);
}

inline QString hostValue(const QString& alias, const QString& ident) {
    SettingsStore store(HostsKeyPath);
    return store.readString(alias, ident, QStringLiteral("<missing>"));
}

inline QStringList hostAliases() {
    SettingsStore store(HostsKeyPath);
    return store.sectionNames();
}

inline void setSys(const QString& ident, const QString& text) {
    SettingsStore store(SysKeyPath);
    store.writeString(QString(), ident, text);
}

inline QString sysValue(const QString& ident) {
    SettingsStore store(SysKeyPath);
    return store.readString(QString(), ident, QStringLiteral("<missing>"));
}

enum class StoredItem { Key, Value };

// Makes every later attempt to store a key (or value) named `name` fail inside
// its transaction, as a full disk would: the store's file gets a trigger
// through a connection of its own.
inline void failStoring(const QString& storeFile, StoredItem item, const QString& name) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(storeFile).constData(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the store");
    const QByteArray table = item == StoredItem::Key ? "keys" : "vals";
    const QByteArray sql = "CREATE TRIGGER fails_" + table + "_" + name.toUtf8() +
                           " BEFORE INSERT ON " + table + " WHEN NEW.name = '" + name.toUtf8() +
                           "' BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END";
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot add the trigger");
}

inline void failStoringKey(const QString& storeFile, const QString& keyName) {
    failStoring(storeFile, StoredItem::Key, keyName);
}

} // namespace cfgvault::test

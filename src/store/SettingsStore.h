#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace cfgvault {

class StoreDatabase;
struct StoreKey;
struct StoreValue;

// The store as the program addresses it: opened on one store key (HostsKeyPath or
// SysKeyPath), a value is named by a section (a subkey of the store key; "" is the
// store key itself) and an ident (a value name). Opened by a handler, released
// before the handler returns; it keeps nothing between handlers.
class SettingsStore {
public:
    // Opens the store key, creating it and every missing parent. storeFile overrides
    // the user's store (tests and benchmarks use their own through $CFGVAULT_HOME).
    explicit SettingsStore(const QString& keyPath, const QString& storeFile = QString());
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The value's text, or the default when the section or the value is missing.
    // Throws StoreError naming the value when it is not a string.
    QString readString(const QString& section, const QString& ident, const QString& defaultText);
    // Creates the section when missing, then writes the value as a plain string.
    void writeString(const QString& section, const QString& ident, const QString& text);
    bool hasSections();
    QStringList sectionNames();
    // Deletes the section with all its values and subkeys; reports nothing.
    void eraseSection(const QString& section);
    // Every section with its values, in one read.
    QList<StoreKey> sectionsWithValues();
    // Closes the store; further calls throw.
    void release();

    // A value's text as readString gives it: a plain string up to its first zero
    // character, an expandable string decoded; throws StoreError naming `ident`
    // for any other type.
    static QString textOf(const StoreValue& value, const QString& ident);

    StoreDatabase& database();

private:
    std::unique_ptr<StoreDatabase> m_db;
    QString m_keyPath;
    qint64 m_key = -1;
};

} // namespace cfgvault

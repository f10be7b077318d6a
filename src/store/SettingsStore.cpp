/*
 * Reads and writes string values by section and ident below one store key, turning each call into
 * key and value lookups on an owned StoreDatabase. The constructor resolves the key path to an id
 * once; later calls walk the section's parts down from that id, and an empty section has no parts,
 * so it stays on the store key. Access to the database goes through database(), which throws once
 * release() has dropped the connection.
 */
#include "store/SettingsStore.h"

#include "store/StoreDatabase.h"

namespace cfgvault {

namespace {

// Counts whole two-byte units, so an odd last byte is ignored: 5 bytes without a zero unit give 2
// characters.
QString decodeUtf16UpToZero(const QByteArray& bytes) {
    const auto* units = reinterpret_cast<const char16_t*>(bytes.constData());
    qsizetype count = bytes.size() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        if (units[i] == 0) {
            count = i;
            break;
        }
    }
    // Not fromUtf16, which would take a leading U+FEFF for a byte order mark.
    return QString(reinterpret_cast<const QChar*>(units), count);
}

} // namespace

SettingsStore::SettingsStore(const QString& keyPath, const QString& storeFile)
    : m_db(std::make_unique<StoreDatabase>(storeFile)), m_keyPath(keyPath) {
    try {
        m_key = m_db->createKey(keyPath);
    } catch (const StoreError&) {
        throw StoreError(QStringLiteral("Failed to create key %1").arg(keyPath));
    }
}

// Defined here because unique_ptr needs the complete StoreDatabase to delete it, and the header
// only declares that class.
SettingsStore::~SettingsStore() = default;

StoreDatabase& SettingsStore::database() {
    if (!m_db)
        throw StoreError(QStringLiteral("The store %1 is closed").arg(m_keyPath));
    return *m_db;
}

QString SettingsStore::readString(const QString& section, const QString& ident,
                                  const QString& defaultText) {
    StoreDatabase& db = database();
    qint64 key = m_key;
    for (const QString& part : StoreDatabase::splitPath(section)) {
        key = db.findSubkey(key, part);
        if (key == StoreDatabase::NoKey)
            return defaultText;
    }
    const auto value = db.readValue(key, ident);
    if (!value)
        return defaultText;
    return textOf(*value, ident);
}

QString SettingsStore::textOf(const StoreValue& value, const QString& ident) {
    if (value.type == RegSz) {
        // A stored text ends at its first zero character.
        const qsizetype zero = value.text.indexOf(QChar(0));
        return zero < 0 ? value.text : value.text.left(zero);
    }
    if (value.type == RegExpandSz)
        return decodeUtf16UpToZero(value.data);
    throw StoreError(QStringLiteral("Invalid data type for '%1'").arg(ident));
}

QList<StoreKey> SettingsStore::sectionsWithValues() {
    return database().subkeysWithValues(m_key);
}

void SettingsStore::writeString(const QString& section, const QString& ident, const QString& text) {
    StoreDatabase& db = database();
    // Spans key creation and the value write: if either throws, the destructor rolls back, so no
    // new section is left without its value.
    StoreDatabase::Transaction transaction(db);
    qint64 key = m_key;
    for (const QString& part : StoreDatabase::splitPath(section)) {
        qint64 child = db.findSubkey(key, part);
        if (child == StoreDatabase::NoKey) {
            try {
                // Creates the whole remaining path at once, hence the break: for "a\b" with "a"
                // missing, both keys are made and the id of "b" comes back.
                child = db.createKey(m_keyPath + QLatin1Char('\\') + section);
            } catch (const StoreError&) {
                throw StoreError(QStringLiteral("Failed to create key %1").arg(section));
            }
            key = child;
            break;
        }
        key = child;
    }
    try {
        db.writeValue(key, StoreValue::string(ident, text));
        transaction.commit();
    } catch (const StoreError&) {
        throw StoreError(QStringLiteral("Failed to set data for '%1'").arg(ident));
    }
}

bool SettingsStore::hasSections() {
    return database().hasSubkeys(m_key);
}

QStringList SettingsStore::sectionNames() {
    return database().subkeyNames(m_key);
}

void SettingsStore::eraseSection(const QString& section) {
    try {
        // Inside the try, so after release() this call returns quietly instead of throwing.
        StoreDatabase& db = database();
        if (StoreDatabase::splitPath(section).isEmpty())
            return; // the store key itself is never erased this way
        qint64 key = m_key;
        for (const QString& part : StoreDatabase::splitPath(section)) {
            key = db.findSubkey(key, part);
            if (key == StoreDatabase::NoKey)
                return;
        }
        db.eraseKey(key);
    } catch (const StoreError&) {
        // An erase that fails is not reported: the key simply stays.
    }
}

void SettingsStore::release() {
    // Closes the connection, so a reference obtained from database() must not be used afterwards.
    m_db.reset();
}

} // namespace cfgvault

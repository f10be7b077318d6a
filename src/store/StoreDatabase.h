#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace cfgvault {

struct CachedStatement {
    sqlite3_stmt* stmt;
    bool inUse;
};
using StatementCache = std::unordered_map<const char*, CachedStatement>;

// Value types, numbered as the registry numbers them (REG_SZ = 1 and so on).
enum RegType : quint32 {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegDwordBigEndian = 5,
    RegLink = 6,
    RegMultiSz = 7,
    RegQword = 11,
};

// An error of the store; its message names the key or value concerned.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One value of a key. A plain string (RegSz) is held as text; every other type as
// the bytes the registry would hold (UTF-16LE for the other string types).
struct StoreValue {
    QString name; // "" is the key's default value
    quint32 type = RegSz;
    QString text;    // RegSz only
    QByteArray data; // every other type

    static StoreValue string(const QString& name, const QString& text) {
        return StoreValue{name, RegSz, text, {}};
    }
    static StoreValue raw(const QString& name, quint32 type, const QByteArray& data) {
        return StoreValue{name, type, {}, data};
    }
    bool operator==(const StoreValue&) const = default;
};

// One key of a tree with its values; path is below the user's root, parts joined by "\".
struct StoreKey {
    QString path;
    QList<StoreValue> values;
    bool operator==(const StoreKey&) const = default;
};

// The SQLite file behind the store: a tree of keys holding named, typed values,
// with the registry's rules (names compare without regard to case and keep their
// first spelling; subkeys list in case-insensitive order). Each public operation
// that writes is one transaction unless a Transaction is open around it.
class StoreDatabase {
public:
    using KeyId = qint64;
    static constexpr KeyId NoKey = -1;
    // The registry's limit on how deep a key may lie below a root; no key is
    // created deeper, and a deeper tree is not read.
    static constexpr qsizetype DeepestKey = 512;

    // Opens (creating when missing) the store file; the default is the user's store.
    explicit StoreDatabase(const QString& file = QString());
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    const QString& fileName() const { return m_file; }

    KeyId findKey(const QString& path) const;
    KeyId createKey(const QString& path); // creates missing parents too, up to DeepestKey
    QStringList subkeyNames(KeyId key) const;
    bool hasSubkeys(KeyId key) const;
    KeyId findSubkey(KeyId parent, const QString& name) const;
    void eraseKey(KeyId key); // with all its values and subkeys

    std::optional<StoreValue> readValue(KeyId key, const QString& name) const;
    QList<StoreValue> values(KeyId key) const; // sorted by name, default value first
    void writeValue(KeyId key, const StoreValue& value);
    void deleteValue(KeyId key, const QString& name);

    // The minute each schedule last started a run in, apart from the key tree:
    // it is this store's own record, not part of the set-up. Claims `minute`
    // (any text that names one minute) for `schedule`: true when it was not
    // claimed yet, and from then on false for it, in every program.
    bool claimScheduledMinute(const QString& schedule, const QString& minute);
    // The minute last claimed for `schedule`; empty when none was.
    QString claimedScheduledMinute(const QString& schedule) const;

    // The subkeys of a key with their values, in one query: each StoreKey's path is
    // the subkey's name; subkeys in case-insensitive order.
    QList<StoreKey> subkeysWithValues(KeyId key) const;

    // The key at path and everything below it, parents before children, siblings in
    // case-insensitive order. Empty when the key is missing; a StoreError when a key
    // lies deeper than DeepestKey.
    QList<StoreKey> readTree(const QString& path) const;

    // Groups several writes into one durable transaction; rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(StoreDatabase& db);
        ~Transaction();
        void commit();

    private:
        StoreDatabase& m_db;
        bool m_done = false;
    };

    static QStringList splitPath(const QString& path);

private:
    friend class Transaction;
    void exec(const char* sql) const;
    void setWriteAheadLog();
    void upgrade(const char* sql);
    void beginWrite();
    void endWrite(bool commit);
    void rollBack() noexcept;
    template <typename Fn> auto writing(Fn&& fn);
    KeyId rootKey() const { return 1; }
    void collectTree(KeyId key, const QString& path, QList<StoreKey>& out) const;

    QString m_file;
    sqlite3* m_db = nullptr;
    int m_transactionDepth = 0;
    mutable StatementCache m_statements;
};

} // namespace cfgvault

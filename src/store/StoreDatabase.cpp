#include "store/StoreDatabase.h"

#include "platform/AppPaths.h"
#include "store/StoreText.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace cfgvault {

namespace {

QString fold(const QString& name) {
    return foldName(name);
}

// SQL's view of the fold, for bringing the rows of an older store in line.
void foldFunction(sqlite3_context* context, int, sqlite3_value** args) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const QByteArray folded = foldName(decodeUtf8(text, sqlite3_value_bytes(args[0]))).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

const char* const Schema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id     INTEGER PRIMARY KEY,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name   TEXT NOT NULL,
    fold   TEXT NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    key  INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data NOT NULL,
    PRIMARY KEY(key, fold)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, NULL, '', '');
PRAGMA user_version = 2;
)sql";

// Version 1 folded names with full upper-casing, which maps one character to
// several ("ß" to "SS") and so let "STRASSE" and "Straße" meet. Version 2 folds
// one character to one, as the registry does; a name that would now collide
// with another keeps its old fold.
const char* const FoldNamesOneToOne = R"sql(
UPDATE OR IGNORE keys SET fold = cfgvault_fold(name) WHERE id <> 1;
UPDATE OR IGNORE vals SET fold = cfgvault_fold(name);
PRAGMA user_version = 2;
)sql";

// Version 3 keeps the minute each schedule last started a run in, so that two
// programs running the same schedules (the window and the service) start each
// scheduled run once.
const char* const KeepScheduledMinutes = R"sql(
CREATE TABLE IF NOT EXISTS scheduled_runs(
    schedule TEXT PRIMARY KEY,
    minute   TEXT NOT NULL);
PRAGMA user_version = 3;
)sql";

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Creates the file owner-only before SQLite opens it, so the store is never
// readable by others, not even for a moment. Opened for reading and writing, an
// existing store stays as it is; a file that cannot be created here is left to
// SQLite to report.
void createPrivateFile(const QString& file) {
    QFile(file).open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

// One statement run. Statements of the store's own queries are prepared once per
// connection and reused; a statement still in use is never shared.
class Query {
public:
    Query(sqlite3* db, const char* sql, StatementCache* cache = nullptr) : m_db(db) {
        if (cache) {
            // A cached statement serves one Query at a time: a nested query of the
            // same text (a tree walk) gets a statement of its own.
            auto it = cache->find(sql);
            if (it != cache->end() && !it->second.inUse) {
                m_entry = &it->second;
                m_entry->inUse = true;
                return;
            }
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt,
                               nullptr) != SQLITE_OK)
            fail();
        if (cache && cache->find(sql) == cache->end()) {
            m_entry = &cache->emplace(sql, CachedStatement{stmt, true}).first->second;
        } else {
            m_stmt.reset(stmt);
        }
    }
    ~Query() {
        if (m_entry) {
            sqlite3_reset(m_entry->stmt);
            sqlite3_clear_bindings(m_entry->stmt);
            m_entry->inUse = false;
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& bind(int i, qint64 v) {
        sqlite3_bind_int64(stmt(), i, v);
        return *this;
    }
    Query& bind(int i, const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        sqlite3_bind_text(stmt(), i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bindBlob(int i, const QByteArray& v) {
        sqlite3_bind_blob(stmt(), i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    bool next() {
        const int rc = sqlite3_step(stmt());
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    void run() {
        while (next()) {
        }
    }
    qint64 integer(int col) const { return sqlite3_column_int64(stmt(), col); }
    QString text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt(), col));
        return decodeUtf8(p, sqlite3_column_bytes(stmt(), col));
    }
    QByteArray blob(int col) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt(), col));
        return QByteArray(p, sqlite3_column_bytes(stmt(), col));
    }

    sqlite3_stmt* statement() const { return stmt(); }

private:
    sqlite3_stmt* stmt() const { return m_entry ? m_entry->stmt : m_stmt.get(); }
    [[noreturn]] void fail() const {
        throw StoreError(QStringLiteral("Store error: %1 (%2)")
                             .arg(QString::fromUtf8(sqlite3_errmsg(m_db)),
                                  QString::fromUtf8(sqlite3_sql(stmt())).left(40)));
    }
    sqlite3* m_db;
    Statement m_stmt;
    CachedStatement* m_entry = nullptr;
};

StoreDatabase::StoreDatabase(const QString& file)
    : m_file(file.isEmpty() ? AppPaths::storeFile() : file) {
    const QString dir = QFileInfo(m_file).absolutePath();
    if (!AppPaths::ensurePrivateDir(dir))
        throw StoreError(QStringLiteral("Cannot create the folder '%1'").arg(dir));
    createPrivateFile(m_file);
    if (sqlite3_open_v2(QFile::encodeName(m_file).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError(QStringLiteral("Cannot open the store '%1': %2").arg(m_file, why));
    }
    // A second process may hold the write lock for a moment: wait for it.
    sqlite3_busy_timeout(m_db, 10000);
    try {
        exec("PRAGMA foreign_keys = ON");
        setWriteAheadLog();
        exec("PRAGMA synchronous = FULL");
        sqlite3_create_function_v2(m_db, "cfgvault_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, foldFunction, nullptr, nullptr, nullptr);
        qint64 version = 0;
        {
            Query query(m_db, "PRAGMA user_version");
            version = query.next() ? query.integer(0) : 0;
        }
        if (version == 0)
            upgrade(Schema);
        else if (version == 1)
            upgrade(FoldNamesOneToOne);
        if (version < 3)
            upgrade(KeepScheduledMinutes);
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

// Switching a new file to the write-ahead log needs it alone for a moment, and
// SQLite does not wait for that by itself: a second process opening the same new
// store at the same moment retries here.
void StoreDatabase::setWriteAheadLog() {
    for (int attempt = 0;; ++attempt) {
        try {
            Query mode(m_db, "PRAGMA journal_mode = WAL");
            mode.run();
            return;
        } catch (const StoreError&) {
            if (attempt >= 500)
                throw;
            sqlite3_sleep(20);
        }
    }
}

// One step of the schema, all or nothing.
void StoreDatabase::upgrade(const char* sql) {
    exec("BEGIN IMMEDIATE");
    try {
        exec(sql);
        exec("COMMIT");
    } catch (...) {
        exec("ROLLBACK");
        throw;
    }
}

StoreDatabase::~StoreDatabase() {
    for (auto& [sql, entry] : m_statements)
        sqlite3_finalize(entry.stmt);
    if (m_db)
        sqlite3_close(m_db);
}

void StoreDatabase::exec(const char* sql) const {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString why = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        throw StoreError(
            QStringLiteral("Store error: %1 (%2)").arg(why, QString::fromUtf8(sql).left(40)));
    }
}

void StoreDatabase::beginWrite() {
    if (m_transactionDepth == 0)
        exec("BEGIN IMMEDIATE");
    ++m_transactionDepth;
}

// Ends one level of writing; the outermost level commits or rolls back. Each
// level is ended exactly once, also when its COMMIT fails: the failed
// transaction is rolled back and the error reported, and the connection is left
// ready for the next write.
void StoreDatabase::endWrite(bool commit) {
    if (--m_transactionDepth > 0)
        return;
    if (commit) {
        try {
            exec("COMMIT");
            return;
        } catch (...) {
            rollBack();
            throw;
        }
    }
    rollBack();
}

void StoreDatabase::rollBack() noexcept {
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

template <typename Fn> auto StoreDatabase::writing(Fn&& fn) {
    using Result = decltype(fn());
    beginWrite();
    if constexpr (std::is_void_v<Result>) {
        try {
            fn();
        } catch (...) {
            endWrite(false);
            throw;
        }
        endWrite(true);
    } else {
        std::optional<Result> result;
        try {
            result.emplace(fn());
        } catch (...) {
            endWrite(false);
            throw;
        }
        endWrite(true);
        return std::move(*result);
    }
}

StoreDatabase::Transaction::Transaction(StoreDatabase& db) : m_db(db) {
    m_db.beginWrite();
}

StoreDatabase::Transaction::~Transaction() {
    if (!m_done)
        m_db.endWrite(false);
}

void StoreDatabase::Transaction::commit() {
    m_done = true;
    m_db.endWrite(true);
}

QStringList StoreDatabase::splitPath(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

StoreDatabase::KeyId StoreDatabase::findSubkey(KeyId parent, const QString& name) const {
    Query q(m_db, "SELECT id FROM keys WHERE parent = ? AND fold = ?", &m_statements);
    q.bind(1, parent).bind(2, fold(name));
    return q.next() ? q.integer(0) : NoKey;
}

StoreDatabase::KeyId StoreDatabase::findKey(const QString& path) const {
    KeyId key = rootKey();
    for (const QString& part : splitPath(path)) {
        key = findSubkey(key, part);
        if (key == NoKey)
            return NoKey;
    }
    return key;
}

StoreDatabase::KeyId StoreDatabase::createKey(const QString& path) {
    const QStringList parts = splitPath(path);
    if (parts.size() > DeepestKey)
        throw StoreError(
            QStringLiteral("The key %1 cannot be created: it lies deeper than %2 "
                           "levels")
                .arg(parts.mid(0, 3).join(QLatin1Char('\\')) + QLatin1StringView("\\..."),
                     QString::number(DeepestKey)));
    return writing([&] {
        KeyId key = rootKey();
        for (const QString& part : parts) {
            KeyId child = findSubkey(key, part);
            if (child == NoKey) {
                Query q(m_db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)",
                        &m_statements);
                q.bind(1, key).bind(2, part).bind(3, fold(part)).run();
                child = sqlite3_last_insert_rowid(m_db);
            }
            key = child;
        }
        return key;
    });
}

QStringList StoreDatabase::subkeyNames(KeyId key) const {
    Query q(m_db, "SELECT name FROM keys WHERE parent = ? ORDER BY fold", &m_statements);
    q.bind(1, key);
    QStringList names;
    while (q.next())
        names << q.text(0);
    return names;
}

bool StoreDatabase::hasSubkeys(KeyId key) const {
    Query q(m_db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1", &m_statements);
    q.bind(1, key);
    return q.next();
}

void StoreDatabase::eraseKey(KeyId key) {
    if (key == NoKey || key == rootKey())
        return;
    writing([&] {
        // Deepest keys first, so that each deletion cascades only to the key's values:
        // the cascade from a key to its subkeys nests one trigger per level, and
        // SQLite refuses to nest more than a thousand.
        QList<KeyId> below;
        {
            Query q(m_db,
                    "WITH RECURSIVE below(id, depth) AS (SELECT ?, 0 UNION ALL "
                    "SELECT k.id, b.depth + 1 FROM keys k JOIN below b ON k.parent = b.id) "
                    "SELECT id FROM below ORDER BY depth DESC",
                    &m_statements);
            q.bind(1, key);
            while (q.next())
                below.append(q.integer(0));
        }
        for (const KeyId id : below) {
            Query q(m_db, "DELETE FROM keys WHERE id = ?", &m_statements);
            q.bind(1, id).run();
        }
    });
}

namespace {
StoreValue valueFromRow(const Query& q) {
    StoreValue v;
    v.name = q.text(0);
    v.type = quint32(q.integer(1));
    if (v.type == RegSz)
        v.text = q.text(2);
    else
        v.data = q.blob(2);
    return v;
}
} // namespace

std::optional<StoreValue> StoreDatabase::readValue(KeyId key, const QString& name) const {
    Query q(m_db, "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?", &m_statements);
    q.bind(1, key).bind(2, fold(name));
    if (!q.next())
        return std::nullopt;
    return valueFromRow(q);
}

QList<StoreValue> StoreDatabase::values(KeyId key) const {
    Query q(m_db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY fold", &m_statements);
    q.bind(1, key);
    QList<StoreValue> out;
    while (q.next())
        out << valueFromRow(q);
    return out;
}

void StoreDatabase::writeValue(KeyId key, const StoreValue& value) {
    writing([&] {
        // The first spelling of a name stays, as the registry keeps it.
        Query q(m_db,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, "
                "data = excluded.data",
                &m_statements);
        q.bind(1, key).bind(2, value.name).bind(3, fold(value.name)).bind(4, qint64(value.type));
        if (value.type == RegSz)
            q.bind(5, value.text);
        else
            q.bindBlob(5, value.data);
        q.run();
    });
}

bool StoreDatabase::claimScheduledMinute(const QString& schedule, const QString& minute) {
    return writing([&] {
        if (claimedScheduledMinute(schedule) == minute)
            return false;
        Query q(m_db,
                "INSERT INTO scheduled_runs(schedule, minute) VALUES(?, ?) "
                "ON CONFLICT(schedule) DO UPDATE SET minute = excluded.minute",
                &m_statements);
        q.bind(1, schedule).bind(2, minute).run();
        return true;
    });
}

QString StoreDatabase::claimedScheduledMinute(const QString& schedule) const {
    Query q(m_db, "SELECT minute FROM scheduled_runs WHERE schedule = ?", &m_statements);
    q.bind(1, schedule);
    return q.next() ? q.text(0) : QString();
}

void StoreDatabase::deleteValue(KeyId key, const QString& name) {
    writing([&] {
        Query q(m_db, "DELETE FROM vals WHERE key = ? AND fold = ?", &m_statements);
        q.bind(1, key).bind(2, fold(name)).run();
    });
}

QList<StoreKey> StoreDatabase::subkeysWithValues(KeyId key) const {
    Query q(m_db,
            "SELECT k.id, k.name, v.name, v.type, v.data FROM keys k "
            "LEFT JOIN vals v ON v.key = k.id WHERE k.parent = ? ORDER BY k.fold, k.id, v.fold",
            &m_statements);
    q.bind(1, key);
    QList<StoreKey> keys;
    KeyId current = NoKey;
    while (q.next()) {
        if (q.integer(0) != current) {
            current = q.integer(0);
            keys.append(StoreKey{q.text(1), {}});
        }
        if (sqlite3_column_type(q.statement(), 2) == SQLITE_NULL)
            continue; // a key without values
        StoreValue v;
        v.name = q.text(2);
        v.type = quint32(q.integer(3));
        if (v.type == RegSz)
            v.text = q.text(4);
        else
            v.data = q.blob(4);
        keys.last().values.append(v);
    }
    return keys;
}

// Depth first without recursion, so that no tree a store may hold can exhaust the
// stack; one deeper than the registry allows is refused rather than listed, as its
// paths alone would grow with the square of its depth.
void StoreDatabase::collectTree(KeyId key, const QString& path, QList<StoreKey>& out) const {
    struct Pending {
        KeyId id;
        QString path;
        qsizetype depth;
    };
    QList<Pending> pending{{key, path, splitPath(path).size()}};
    while (!pending.isEmpty()) {
        const Pending current = pending.takeLast();
        if (current.depth > DeepestKey)
            throw StoreError(QStringLiteral("The key %1 holds keys nested deeper than %2 levels")
                                 .arg(path, QString::number(DeepestKey)));
        out.append(StoreKey{current.path, values(current.id)});
        QList<Pending> children;
        Query q(m_db, "SELECT id, name FROM keys WHERE parent = ? ORDER BY fold", &m_statements);
        q.bind(1, current.id);
        while (q.next())
            children.append(
                {q.integer(0), current.path + QLatin1Char('\\') + q.text(1), current.depth + 1});
        // Last child first onto the stack: the first is taken next.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.append(*child);
    }
}

QList<StoreKey> StoreDatabase::readTree(const QString& path) const {
    QList<StoreKey> out;
    const KeyId key = findKey(path);
    if (key == NoKey)
        return out;
    // Report the key with the spelling the store keeps.
    QStringList parts;
    KeyId cursor = rootKey();
    for (const QString& part : splitPath(path)) {
        cursor = findSubkey(cursor, part);
        Query q(m_db, "SELECT name FROM keys WHERE id = ?", &m_statements);
        q.bind(1, cursor);
        parts << (q.next() ? q.text(0) : part);
    }
    collectTree(key, parts.join(QLatin1Char('\\')), out);
    return out;
}

} // namespace cfgvault

// A settings file imported into the store, then exported from it. Every input
// starts from the same store, one host and a few settings. An import either
// applies, and then the export reads back as the very keys and values the store
// holds, or it is refused and the store is left exactly as it was.
#include "model/Settings.h"
#include "settingsfile/SettingsFile.h"
#include "store/KeyPaths.h"
#include "store/StoreDatabase.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

using namespace cfgvault;

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "import and export: %s\n", what);
    std::abort();
}

struct Workspace {
    QTemporaryDir folder;
    std::unique_ptr<StoreDatabase> store;
    QString exported;

    Workspace() {
        // An import settles hosts' credentials through the program's own store
        // and keyring: both must be this workspace's, never the user's.
        qputenv("CFGVAULT_HOME", folder.path().toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        store = std::make_unique<StoreDatabase>(folder.filePath(QStringLiteral("store.db")));
        exported = folder.filePath(QStringLiteral("exported.cvx"));
    }
};

Workspace& workspace() {
    static Workspace theWorkspace;
    return theWorkspace;
}

void writeBaseline(StoreDatabase& db) {
    StoreDatabase::Transaction transaction(db);
    if (const StoreDatabase::KeyId root = db.findKey(RootKeyPath); root != StoreDatabase::NoKey)
        db.eraseKey(root);
    const StoreDatabase::KeyId host = db.createKey(HostsKeyPath + QStringLiteral("\\fw1"));
    db.writeValue(host, StoreValue::string(QStringLiteral("Host"), QStringLiteral("10.0.0.1")));
    db.writeValue(host, StoreValue::string(QStringLiteral("Status"), QStringLiteral("ON")));
    const StoreDatabase::KeyId sys = db.createKey(SysKeyPath);
    db.writeValue(sys, StoreValue::string(QStringLiteral("DMonday"), QStringLiteral("1")));
    db.writeValue(sys, StoreValue::string(QStringLiteral("Logging"), QStringLiteral("1")));
    db.writeValue(sys, StoreValue::string(SettingNames::Secrets, QStringLiteral("store")));
    transaction.commit();
}

QList<StoreKey> storedTree(StoreDatabase& db) {
    return db.readTree(RootKeyPath);
}

QList<StoreKey> keysOf(const ParsedSettings& parsed) {
    QList<StoreKey> keys;
    for (const ParsedKey& key : parsed.keys) {
        StoreKey read{key.path, {}};
        for (const ParsedValue& value : key.values)
            read.values.append(value.value);
        keys.append(read);
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Workspace& work = workspace();
    StoreDatabase& db = *work.store;
    // Written anew only after an input that changed it: most inputs are refused
    // before they reach the store.
    static bool changed = true;
    static QList<StoreKey> baseline;
    if (changed) {
        writeBaseline(db);
        baseline = storedTree(db);
        changed = false;
    }

    ParsedSettings parsed;
    try {
        parsed = parseSettingsFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                   QStringLiteral("fuzz.cvx"));
    } catch (const SettingsFileError&) {
        return 0;
    }
    changed = true;
    try {
        importSettings(db, parsed);
    } catch (const std::exception&) {
        if (storedTree(db) != baseline)
            mismatch("a refused import changed the store");
        changed = false;
        return 0;
    }
    const QList<StoreKey> imported = storedTree(db);
    try {
        exportSettingsFile(db, work.exported);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        mismatch("the store cannot be exported");
    }
    ParsedSettings reread;
    try {
        reread = readSettingsFile(work.exported);
    } catch (const SettingsFileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        mismatch("the exported file is refused");
    }
    const QList<StoreKey> exportedKeys = keysOf(reread);
    // A store emptied by the file still exports its root key.
    const bool emptyRoot = imported.isEmpty() && exportedKeys.size() == 1 &&
                           exportedKeys.front() == StoreKey{RootKeyPath, {}};
    if (!emptyRoot && exportedKeys != imported)
        mismatch("the exported file differs from the store");
    return 0;
}

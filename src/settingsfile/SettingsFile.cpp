#include "settingsfile/SettingsFile.h"

#include "model/HostResults.h"
#include "model/Settings.h"
#include "platform/FileReplacement.h"
#include "settingsfile/RegFileReader.h"
#include "settingsfile/RegFileWriter.h"
#include "store/KeyPaths.h"
#include "store/WholeNumber.h"

#include <QFile>

namespace cfgvault {

namespace {

// Far more than any set-up needs (1,000 hosts take about 300 KiB); a larger file is
// not a settings file, and reading it whole would only cost memory.
constexpr qint64 LargestFile = 64 * 1024 * 1024;

// The file goes to a temporary file beside the target and replaces the target only
// once it is complete and flushed to disk, so a failure never leaves a torn file.
// Owner-only before the first byte: the file carries the stored credentials.
void writeWholeFile(const QString& filePath, const QByteArray& bytes) {
    if (const Result<void> written =
            FileReplacement::replace(filePath, bytes, FileReplacement::Access::OwnerOnly);
        !written)
        throw SettingsFileError::saving(filePath, written.reason());
}

void eraseHosts(StoreDatabase& db) {
    const StoreDatabase::KeyId hosts = db.findKey(HostsKeyPath);
    if (hosts == StoreDatabase::NoKey)
        return;
    for (const QString& alias : db.subkeyNames(hosts))
        db.eraseKey(db.findSubkey(hosts, alias));
}

void clearWeekdays(StoreDatabase& db) {
    static const char* const weekdayValues[] = {
        "DMonday", "DTuesday", "DWednesday", "DThursday", "DFriday", "DSaturday", "DSunday",
        "RMonday", "RTuesday", "RWednesday", "RThursday", "RFriday", "RSaturday", "RSunday"};
    const StoreDatabase::KeyId sys = db.findKey(SysKeyPath);
    if (sys == StoreDatabase::NoKey)
        return;
    for (const char* ident : weekdayValues) {
        const std::optional<StoreValue> value = db.readValue(sys, QString::fromLatin1(ident));
        if (value && value->type == RegSz && parseWholeNumber(value->text) == 1)
            db.writeValue(sys, StoreValue::string(value->name, QStringLiteral("0")));
    }
}

// The hooks as the store holds them, each missing one as nothing.
QList<std::pair<QString, std::optional<StoreValue>>> storedHooks(StoreDatabase& db) {
    QList<std::pair<QString, std::optional<StoreValue>>> hooks;
    const StoreDatabase::KeyId sys = db.findKey(SysKeyPath);
    for (const QString& name :
         {SettingNames::HookFailure, SettingNames::HookChange, SettingNames::HookRun}) {
        hooks.append({name, sys == StoreDatabase::NoKey ? std::nullopt : db.readValue(sys, name)});
    }
    return hooks;
}

void restoreHooks(StoreDatabase& db,
                  const QList<std::pair<QString, std::optional<StoreValue>>>& hooks) {
    const StoreDatabase::KeyId sys = db.createKey(SysKeyPath);
    for (const auto& [name, value] : hooks) {
        if (value)
            db.writeValue(sys, *value);
        else
            db.deleteValue(sys, name);
    }
}

// A key right below the hosts' key: one host's values.
bool isHostKey(const QString& path) {
    const QString prefix = HostsKeyPath + QLatin1Char('\\');
    return path.startsWith(prefix, Qt::CaseInsensitive) &&
           !path.mid(prefix.size()).contains(QLatin1Char('\\'));
}

bool isCredential(const StoreValue& value) {
    return value.name.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0 ||
           value.name.compare(QLatin1String("Pass"), Qt::CaseInsensitive) == 0;
}

void applyKey(StoreDatabase& db, const ParsedKey& key) {
    if (key.erase) {
        db.eraseKey(db.findKey(key.path));
        return;
    }
    const StoreDatabase::KeyId id = db.createKey(key.path);
    for (const ParsedValue& value : key.values) {
        if (value.erase)
            db.deleteValue(id, value.value.name);
        else
            db.writeValue(id, value.value);
    }
}

} // namespace

void exportSettingsFile(StoreDatabase& db, const QString& filePath,
                        ExportedCredentials credentials) {
    QList<StoreKey> tree;
    {
        // One transaction: the file shows one state of the store, and the many small
        // reads of the tree take the store's lock once instead of once each.
        StoreDatabase::Transaction snapshot(db);
        tree = db.readTree(RootKeyPath);
        snapshot.commit();
    }
    // The hosts' backup results are this store's record of what happened here,
    // no part of the set-up that the file moves elsewhere.
    tree.removeIf([](const StoreKey& key) { return HostResults::isResultsKey(key.path); });
    if (credentials == ExportedCredentials::LeftOut) {
        for (StoreKey& key : tree) {
            if (isHostKey(key.path))
                key.values.removeIf([](const StoreValue& value) { return isCredential(value); });
            // The history remote's token goes with the hosts' credentials.
            if (key.path.compare(SysKeyPath, Qt::CaseInsensitive) == 0)
                key.values.removeIf([](const StoreValue& value) {
                    return value.name.compare(SettingNames::HistoryToken, Qt::CaseInsensitive) == 0;
                });
        }
    }
    // A store that has never been used still exports its (empty) root key.
    if (tree.isEmpty())
        tree.append(StoreKey{RootKeyPath, {}});
    writeWholeFile(filePath, RegFileWriter::format(tree, filePath));
}

ParsedSettings readSettingsFile(const QString& filePath, HostFields hostFields) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsFileError::loading(filePath, 0, file.errorString());
    // In pieces, up to one byte past the bound: asking for the bound at once would
    // take 64 MiB of memory for every file, however small.
    QByteArray content;
    while (content.size() <= LargestFile) {
        const QByteArray piece =
            file.read(qMin<qint64>(64 * 1024, LargestFile + 1 - content.size()));
        if (piece.isEmpty())
            break;
        content += piece;
    }
    if (file.error() != QFileDevice::NoError)
        throw SettingsFileError::loading(filePath, 0, file.errorString());
    if (content.size() > LargestFile)
        throw SettingsFileError::loading(filePath, 0,
                                         QStringLiteral("the file is larger than 64 MiB, far "
                                                        "larger than any settings file"));
    return parseSettingsFile(content, filePath, hostFields);
}

ParsedSettings parseSettingsFile(const QByteArray& content, const QString& fileName,
                                 HostFields hostFields) {
    return RegFileReader(content, fileName, hostFields).read();
}

void applySettings(StoreDatabase& db, const ParsedSettings& settings) {
    StoreDatabase::Transaction transaction(db);
    eraseHosts(db);
    for (const ParsedKey& key : settings.keys)
        applyKey(db, key);
    transaction.commit();
}

void importSettings(StoreDatabase& db, const ParsedSettings& settings) {
    StoreDatabase::Transaction transaction(db);
    // A hook is a command this user's runs will start: a file from elsewhere
    // must not bring one in, nor take away those set here.
    const auto hooks = storedHooks(db);
    clearWeekdays(db);
    applySettings(db, settings);
    restoreHooks(db, hooks);
    transaction.commit();
}

} // namespace cfgvault

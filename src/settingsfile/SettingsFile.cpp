#include "settingsfile/SettingsFile.h"

#include "model/HostRepository.h"
#include "model/HostResults.h"
#include "model/HostSecrets.h"
#include "model/ProxyPassword.h"
#include "model/ProxySetting.h"
#include "model/Settings.h"
#include "platform/FileReplacement.h"
#include "platform/SecretStore.h"
#include "platform/SecretWiping.h"
#include "settingsfile/RegFileReader.h"
#include "settingsfile/RegFileWriter.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/StoreText.h"
#include "store/WholeNumber.h"

#include <QFile>

#include <algorithm>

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

// The hooks and the history's remote with its access as the store holds them,
// each missing one as nothing; and where secrets are kept, which is this
// installation's and moves nothing itself.
QList<std::pair<QString, std::optional<StoreValue>>> storedHooks(StoreDatabase& db) {
    QList<std::pair<QString, std::optional<StoreValue>>> hooks;
    const StoreDatabase::KeyId sys = db.findKey(SysKeyPath);
    for (const QString& name :
         {SettingNames::HookFailure, SettingNames::HookChange, SettingNames::HookRun,
          SettingNames::Secrets, SettingNames::HistoryRemote, SettingNames::HistorySshKey,
          SettingNames::HistoryRemoteUser, SettingNames::HistoryToken,
          SettingNames::HistoryTokenItem, SettingNames::HistoryTokenLabel}) {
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

bool isNamed(const StoreValue& value, const QString& name) {
    return foldName(value.name) == foldName(name);
}

// A host's values that belong to this installation: its keyring item, which
// means nothing elsewhere, and its password command, a command this user's
// runs would start.
const QStringList KeptHostValues = {QStringLiteral("KeyringItem"), QStringLiteral("KeyringLabel"),
                                    QStringLiteral("PassCommand")};

bool isKeptHere(const QString& name) {
    return KeptHostValues.contains(name, Qt::CaseInsensitive);
}

QString textOf(const StoreKey& key, const QString& name) {
    for (const StoreValue& value : key.values) {
        if (isNamed(value, name))
            return value.text;
    }
    return {};
}

// In the order the registry editor writes a key's values.
void sortByName(QList<StoreValue>& values) {
    std::sort(values.begin(), values.end(), [](const StoreValue& a, const StoreValue& b) {
        return foldName(a.name) < foldName(b.name);
    });
}

// The host keys of the tree with the credentials the keyring keeps written in
// as the file's User and Pass, or left out with the rest.
void writeKeyringCredentials(QList<StoreKey>& tree, const QString& filePath,
                             ExportedCredentials credentials) {
    for (StoreKey& key : tree) {
        if (!isHostKey(key.path))
            continue;
        Host host;
        host.alias = key.path.section(QLatin1Char('\\'), -1);
        host.host = textOf(key, QStringLiteral("Host"));
        host.keyringItem = textOf(key, QStringLiteral("KeyringItem"));
        host.keyringLabel = textOf(key, QStringLiteral("KeyringLabel"));
        key.values.removeIf([](const StoreValue& value) {
            return isNamed(value, QStringLiteral("KeyringItem")) ||
                   isNamed(value, QStringLiteral("KeyringLabel"));
        });
        if (!host.inKeyring() || credentials == ExportedCredentials::LeftOut)
            continue;
        Result<Host> read = HostSecrets::withCredentials(host);
        if (!read)
            throw SettingsFileError::saving(filePath, read.reason());
        key.values << StoreValue::string(QStringLiteral("User"),
                                         credentialTransform(read.value().user, 1))
                   << StoreValue::string(QStringLiteral("Pass"),
                                         credentialTransform(read.value().password, 1));
        sortByName(key.values);
    }
}

// Asked of every key of a tree: folding keeps a name's length, so most keys
// are told apart by theirs without being folded.
bool isSysKey(const QString& path) {
    static const QString sys = foldName(SysKeyPath);
    return path.size() == sys.size() && foldName(path) == sys;
}

// The proxy's password as the file's transformed "ProxyPass", as a host's is
// "Pass"; the keyring's reference means nothing elsewhere. Without
// credentials, neither, nor a password left in the URL by an older store.
void writeProxyPassword(QList<StoreKey>& tree, const QString& filePath,
                        ExportedCredentials credentials) {
    for (StoreKey& key : tree) {
        if (!isSysKey(key.path))
            continue;
        const bool inKeyring = std::any_of(key.values.begin(), key.values.end(), [](const auto& v) {
            return isNamed(v, ProxyPassword::KeyringValue);
        });
        key.values.removeIf([&](const StoreValue& value) {
            return isNamed(value, ProxyPassword::KeyringValue) ||
                   (credentials == ExportedCredentials::LeftOut &&
                    isNamed(value, ProxyPassword::StoredValue));
        });
        if (credentials == ExportedCredentials::LeftOut) {
            for (StoreValue& value : key.values) {
                if (isNamed(value, SettingNames::Proxy))
                    value.text = ProxySetting::shown(value.text);
            }
        } else if (inKeyring) {
            Result<QString> password = ProxyPassword::password();
            if (!password)
                throw SettingsFileError::saving(filePath, password.reason());
            key.values << StoreValue::string(ProxyPassword::StoredValue,
                                             credentialTransform(password.value(), 1));
            sortByName(key.values);
        }
    }
}

// The proxy's password comes with its URL or not at all, and never as a
// reference to a keyring. Whether the file brings a proxy.
bool takeProxyFrom(ParsedSettings& brought) {
    bool proxy = false;
    for (const ParsedKey& key : brought.keys) {
        if (!isSysKey(key.path))
            continue;
        for (const ParsedValue& value : key.values)
            proxy = proxy || (isNamed(value.value, SettingNames::Proxy) && !value.erase);
    }
    for (ParsedKey& key : brought.keys) {
        if (!isSysKey(key.path))
            continue;
        key.values.removeIf([proxy](const ParsedValue& value) {
            return isNamed(value.value, ProxyPassword::KeyringValue) ||
                   (!proxy && isNamed(value.value, ProxyPassword::StoredValue));
        });
    }
    return proxy;
}

// The password of the proxy the store had, before a new one is applied.
void dropProxyPassword(StoreDatabase& db) {
    const StoreDatabase::KeyId sys = db.findKey(SysKeyPath);
    if (sys == StoreDatabase::NoKey)
        return;
    db.deleteValue(sys, ProxyPassword::StoredValue);
    db.deleteValue(sys, ProxyPassword::KeyringValue);
}

bool proxyInKeyring(StoreDatabase& db) {
    const StoreDatabase::KeyId sys = db.findKey(SysKeyPath);
    return sys != StoreDatabase::NoKey && db.readValue(sys, ProxyPassword::KeyringValue);
}

bool isTokenItem(const StoreValue& value) {
    return isNamed(value, SettingNames::HistoryTokenItem) ||
           isNamed(value, SettingNames::HistoryTokenLabel);
}

// The history remote's token as the hosts' credentials: its keyring item
// means nothing elsewhere, so the file holds the token itself, transformed,
// or (left out) nothing of it.
void writeHistoryToken(QList<StoreKey>& tree, const QString& filePath,
                       ExportedCredentials credentials) {
    for (StoreKey& key : tree) {
        if (!isSysKey(key.path))
            continue;
        const SecretItem item{.key = textOf(key, SettingNames::HistoryTokenItem),
                              .label = textOf(key, SettingNames::HistoryTokenLabel)};
        key.values.removeIf(isTokenItem);
        if (credentials == ExportedCredentials::LeftOut) {
            key.values.removeIf(
                [](const StoreValue& value) { return isNamed(value, SettingNames::HistoryToken); });
            continue;
        }
        if (item.key.isEmpty())
            continue;
        Result<QByteArray> token = HostSecrets::keyring().read(item);
        if (!token)
            throw SettingsFileError::saving(
                filePath, QStringLiteral("cannot read the history remote's token from the "
                                         "keyring: %1")
                              .arg(token.reason()));
        QByteArray bytes = std::move(token).value();
        QString plain = QString::fromUtf8(bytes);
        wipeSecret(bytes);
        key.values.removeIf(
            [](const StoreValue& value) { return isNamed(value, SettingNames::HistoryToken); });
        key.values << StoreValue::string(SettingNames::HistoryToken, credentialTransform(plain, 1));
        wipeSecret(plain);
        sortByName(key.values);
    }
}

// The store's own values of each host (KeptHostValues), by Alias.
QList<std::pair<QString, StoreValue>> keptHostValues(StoreDatabase& db) {
    QList<std::pair<QString, StoreValue>> kept;
    const StoreDatabase::KeyId hosts = db.findKey(HostsKeyPath);
    if (hosts == StoreDatabase::NoKey)
        return kept;
    for (const QString& alias : db.subkeyNames(hosts)) {
        const std::optional<StoreValue> command =
            db.readValue(db.findSubkey(hosts, alias), QStringLiteral("PassCommand"));
        if (command)
            kept.append({alias, *command});
    }
    return kept;
}

// A host the file brings under the same Alias keeps its password command.
void restoreHostValues(StoreDatabase& db, const QList<std::pair<QString, StoreValue>>& kept) {
    const StoreDatabase::KeyId hosts = db.findKey(HostsKeyPath);
    if (hosts == StoreDatabase::NoKey)
        return;
    for (const auto& [alias, value] : kept) {
        const StoreDatabase::KeyId host = db.findSubkey(hosts, alias);
        if (host != StoreDatabase::NoKey)
            db.writeValue(host, value);
    }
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
    writeKeyringCredentials(tree, filePath, credentials);
    writeProxyPassword(tree, filePath, credentials);
    writeHistoryToken(tree, filePath, credentials);
    if (credentials == ExportedCredentials::LeftOut) {
        for (StoreKey& key : tree) {
            if (isHostKey(key.path))
                key.values.removeIf([](const StoreValue& value) { return isCredential(value); });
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

QStringList importSettings(StoreDatabase& db, const ParsedSettings& settings) {
    const QList<Host> before = HostRepository::load();
    ParsedSettings brought = settings;
    for (ParsedKey& key : brought.keys) {
        if (isHostKey(key.path))
            key.values.removeIf(
                [](const ParsedValue& value) { return isKeptHere(value.value.name); });
    }
    const bool newProxy = takeProxyFrom(brought);
    bool proxyItemDropped = false;
    {
        StoreDatabase::Transaction transaction(db);
        // A hook is a command this user's runs will start, and the history's
        // remote where they send every configuration: a file from elsewhere must
        // not bring one in, nor take away those set here.
        const auto hooks = storedHooks(db);
        const auto hostValues = keptHostValues(db);
        clearWeekdays(db);
        if (newProxy) {
            proxyItemDropped = proxyInKeyring(db);
            dropProxyPassword(db);
        }
        applySettings(db, brought);
        restoreHooks(db, hooks);
        restoreHostValues(db, hostValues);
        transaction.commit();
    }
    if (proxyItemDropped)
        ProxyPassword::removeKeyringItem();
    return HostSecrets::settleImport(before);
}

} // namespace cfgvault

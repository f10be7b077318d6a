#pragma once

#include "settingsfile/SettingsFileError.h"
#include "store/StoreDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace cfgvault {

// The settings file is the registry editor's export of HKEY_CURRENT_USER\Software\CfgVault:
// the whole set-up, hosts and settings, moved between machines and to and from the
// Windows tool of the same kind. This platform has no registry editor, so cfgvault
// writes and reads the format itself.

// One value line of a settings file.
struct ParsedValue {
    StoreValue value;   // name, type and data as the store holds them
    bool erase = false; // "name"=-: the value is deleted; only value.name counts
    int line = 0;
    bool operator==(const ParsedValue&) const = default;
};

// One key line of a settings file with the value lines below it.
struct ParsedKey {
    QString path;       // below HKEY_CURRENT_USER, e.g. "Software\\CfgVault\\Hosts\\fw1"
    bool erase = false; // [-key]: the key is erased with everything below it
    QList<ParsedValue> values;
    int line = 0;
    bool operator==(const ParsedKey&) const = default;
};

// The two forms of the file: the current one ("Windows Registry Editor Version 5.00",
// UTF-16LE or UTF-8) and the older "REGEDIT4" one (Windows-1252 bytes).
enum class RegFileForm { Version5, Regedit4 };

// A settings file read and checked as a whole: every key lies at or below
// HKEY_CURRENT_USER\Software\CfgVault, no deeper than 64 levels below it, every host
// key is named by a valid Alias and, unless left unchecked, every host's Host, User
// and Pass obey the host editor's field rules.
struct ParsedSettings {
    QString fileName;
    RegFileForm form = RegFileForm::Version5;
    QList<ParsedKey> keys; // in the order of the file
};

// Writes every key from HKEY_CURRENT_USER\Software\CfgVault down, but for the
// hosts' backup results (HostResults), to filePath in the current form (UTF-16LE
// with a byte-order mark, CR LF). The file is written beside the target, flushed
// and renamed into place, owner-only: it carries the stored credentials, those the keyring keeps
// read from it and written under the file's transform as User and Pass, so that the file moves
// to any installation. Throws SettingsFileError naming the file (a keyring that cannot give a
// host's credentials too); an earlier file of that name then stays as it was.
// Without credentials, the hosts' User and Pass values are left out: a file that
// moves a set-up to where the secrets are entered anew, or to another person.
enum class ExportedCredentials { Included, LeftOut };
void exportSettingsFile(StoreDatabase& db, const QString& filePath,
                        ExportedCredentials credentials = ExportedCredentials::Included);

// Whether a host's Host, User and Pass must obey the host editor's field rules.
// An import checks them: a file must not put into the store what the editor
// refuses. Reading a file only for its format (as a registry editor reads any
// file of this tree) may leave them unchecked.
enum class HostFields { Checked, Unchecked };

// Reads and checks a whole settings file. Throws SettingsFileError naming the file,
// the line and what is wrong; nothing is written anywhere.
ParsedSettings readSettingsFile(const QString& filePath,
                                HostFields hostFields = HostFields::Checked);

// The same for content already in memory; fileName only names it in errors.
ParsedSettings parseSettingsFile(const QByteArray& content, const QString& fileName,
                                 HostFields hostFields = HostFields::Checked);

// In one store transaction: erases every host key below HostsKeyPath, then writes
// every key and value of the file and performs its deletions, in file order.
// Either all of it is stored or, on a store error, none of it.
void applySettings(StoreDatabase& db, const ParsedSettings& settings);

// "Load settings": in one store transaction, every weekday setting that is on
// is turned off (a file that names no weekday leaves none ticked), then the file
// is applied, the store's hooks (shell commands) aside: they stay as they were,
// whatever the file says of them, and so are where secrets are kept and each
// host's password command (a command too) and keyring item: a file cannot
// point a host at another's item. Either all of it is stored or, on a store
// error (thrown), none. Then the credentials it brought go where secrets are
// kept (HostSecrets::settleImport); the lines returned tell what could not.
QStringList importSettings(StoreDatabase& db, const ParsedSettings& settings);

} // namespace cfgvault

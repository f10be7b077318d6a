/*
 * Keeps how each host's backups went as text values in a key below the host's own, and builds a
 * HostResult from them again. recordAttempt and recordVersion hand different values to
 * writeResults, so neither disturbs what the other recorded. isResultsKey judges a path by its
 * text alone and opens no store.
 */
#include "model/HostResults.h"

#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/StoreDatabase.h"
#include "store/StoreText.h"

#include <QStringTokenizer>

namespace cfgvault {

namespace {

const QString ResultsKeyName = QStringLiteral("Results");
const QString LastAttemptValue = QStringLiteral("LastAttempt");
const QString LastResultValue = QStringLiteral("LastResult");
const QString LastFailureValue = QStringLiteral("LastFailure");
const QString LastSuccessValue = QStringLiteral("LastSuccess");
const QString LastChangeValue = QStringLiteral("LastChange");
const QString VersionValue = QStringLiteral("Version");
const QString SucceededText = QStringLiteral("ok");
const QString FailedText = QStringLiteral("failed");

QString resultsSection(const QString& alias) {
    return alias + QLatin1Char('\\') + ResultsKeyName;
}

// Whole seconds in UTC, as every other time of the store is written.
QString timeText(const QDateTime& when) {
    // An invalid time becomes an empty text, which timeOf turns back into an invalid time, so
    // "never" survives the way through the store.
    return when.toUTC().toString(Qt::ISODate);
}

QDateTime timeOf(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

// Writes `values` into the host's results key in one transaction, unless the
// host is gone.
void writeResults(const QString& alias, const QList<StoreValue>& values) {
    SettingsStore store(HostsKeyPath);
    StoreDatabase& db = store.database();
    StoreDatabase::Transaction transaction(db);
    const QString hostKey = HostsKeyPath + QLatin1Char('\\') + alias;
    // The test must come before createKey, which makes the results key and would bring back a
    // removed host with it.
    if (db.findKey(hostKey) != StoreDatabase::NoKey) {
        const StoreDatabase::KeyId results =
            db.createKey(hostKey + QLatin1Char('\\') + ResultsKeyName);
        for (const StoreValue& value : values)
            db.writeValue(results, value);
        transaction.commit();
    }
    store.release();
}

} // namespace

HostResult HostResults::read(const QString& alias) {
    SettingsStore store(HostsKeyPath);
    const QString section = resultsSection(alias);
    const auto value = [&](const QString& ident) { return store.readString(section, ident, {}); };
    // Anything but the exact text "ok" reads as not succeeded, a missing value included; only
    // attempted() tells a failed backup from none at all.
    HostResult result{.lastAttempt = timeOf(value(LastAttemptValue)),
                      .succeeded = value(LastResultValue) == SucceededText,
                      .failure = value(LastFailureValue),
                      .lastSuccess = timeOf(value(LastSuccessValue)),
                      .lastChange = timeOf(value(LastChangeValue)),
                      .version = value(VersionValue)};
    store.release();
    return result;
}

void HostResults::recordAttempt(const QString& alias, const QDateTime& when,
                                const QString& failure) {
    const bool succeeded = failure.isEmpty();
    // LastFailure is written after a good backup too, as empty text, to replace the reason of an
    // earlier failure.
    QList<StoreValue> values{
        StoreValue::string(LastAttemptValue, timeText(when)),
        StoreValue::string(LastResultValue, succeeded ? SucceededText : FailedText),
        StoreValue::string(LastFailureValue, failure)};
    // After a failure the stored LastSuccess stays as it was, and goodWithin() goes on measuring
    // from the last good backup.
    if (succeeded)
        values << StoreValue::string(LastSuccessValue, timeText(when));
    writeResults(alias, values);
}

void HostResults::recordVersion(const QString& alias, const QDateTime& changed,
                                const QString& version) {
    writeResults(alias, {StoreValue::string(LastChangeValue, timeText(changed)),
                         StoreValue::string(VersionValue, version)});
}

bool HostResults::isResultsKey(const QString& path) {
    static const QStringList hosts = StoreDatabase::splitPath(HostsKeyPath);
    // Hosts key, Alias, Results, ...: only the first parts of a path, which
    // may be very deep, are looked at.
    qsizetype index = 0;
    // If the hosts key has three parts, parts 0 to 2 must match it, part 3 is the Alias and may be
    // anything, and part 4 decides. Keys below the results key are therefore recognised without
    // reading further, and a path that ends earlier is none.
    for (const QStringView part : QStringTokenizer(path, QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (index < hosts.size() && foldName(part.toString()) != foldName(hosts[index]))
            return false;
        if (index == hosts.size() + 1)
            return foldName(part.toString()) == foldName(ResultsKeyName);
        ++index;
    }
    return false;
}

} // namespace cfgvault

#include "platform/Autostart.h"

#include <QDir>
#include <QSettings>

#include <stdexcept>

namespace cfgvault::Autostart {

namespace {

// Windows starts what this key's values name when the user signs in.
const QString RunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

} // namespace

QString entryFile() {
    return RunKey + QLatin1Char('\\') + ValueName;
}

// The registry value has always had one name.
QString oldEntryFile() {
    return entryFile();
}

QString execLine(const QString& executablePath) {
    // Quoted, since "Program Files" has a space that would split the command.
    return QLatin1Char('"') + QDir::toNativeSeparators(executablePath) + QLatin1Char('"');
}

QString tryExecValue(const QString& executablePath) {
    return QDir::toNativeSeparators(executablePath);
}

void write(const QString& executablePath) {
    QSettings run(RunKey, QSettings::NativeFormat);
    run.setValue(ValueName, execLine(executablePath));
    run.sync();
    if (run.status() != QSettings::NoError || run.value(ValueName) != execLine(executablePath))
        throw std::runtime_error(
            QStringLiteral("Failed to set data for '%1'").arg(ValueName).toStdString());
}

void moveOldEntry(const QString&) {}

void remove() {
    QSettings run(RunKey, QSettings::NativeFormat);
    run.remove(ValueName);
}

} // namespace cfgvault::Autostart

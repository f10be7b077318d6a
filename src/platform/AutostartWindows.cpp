#include "platform/Autostart.h"

#include <QDir>
#include <QFileInfo>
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

// The window, also when a command set the switch: cfgvault.exe is a console
// program, whose console would open at every sign-in beside the window.
void write(const QString& executablePath) {
    QFileInfo program(executablePath);
    if (program.fileName().compare(QStringLiteral("cfgvault.exe"), Qt::CaseInsensitive) == 0)
        program.setFile(program.dir(), QStringLiteral("cfgvault-window.exe"));
    const QString line = execLine(program.filePath());
    QSettings run(RunKey, QSettings::NativeFormat);
    run.setValue(ValueName, line);
    run.sync();
    if (run.status() != QSettings::NoError || run.value(ValueName) != line)
        throw std::runtime_error(
            QStringLiteral("Failed to set data for '%1'").arg(ValueName).toStdString());
}

void moveOldEntry(const QString&) {}

void remove() {
    QSettings run(RunKey, QSettings::NativeFormat);
    run.remove(ValueName);
}

} // namespace cfgvault::Autostart

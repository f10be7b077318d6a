/*
 * Keeps the desktop file that starts the program with the session, through the autostart folder
 * AppPaths names. The path to the executable is escaped in two ways, once as a command for Exec
 * and once as a plain string for TryExec, and both land in one text that replaces the file as a
 * whole. Writing and moving share that step, and both delete the file under the old name only
 * after it succeeds.
 */
#include "platform/Autostart.h"

#include "platform/AppPaths.h"
#include "platform/FileReplacement.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace cfgvault::Autostart {

namespace {

QString fileNamed(const QString& name) {
    return AppPaths::autostartDir() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

// The escapes of a desktop entry's string values.
QString escapedValue(const QString& text) {
    QString escaped;
    for (QChar c : text) {
        // Each character is read once from the input, so a backslash added here is not escaped
        // again.
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

bool writeEntry(const QString& executablePath) {
    // Both values go in through one arg call: chained calls would take a "%1" or "%2" inside a
    // path for a place marker.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=cfgvault\n"
                                         "Comment=Back up and reboot m0n0wall, pfSense and "
                                         "OPNsense firewalls\n"
                                         "TryExec=%1\n"
                                         "Exec=%2\n"
                                         "Icon=cfgvault\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(tryExecValue(executablePath), execLine(executablePath));
    return QDir().mkpath(AppPaths::autostartDir()) &&
           FileReplacement::replace(entryFile(), entry.toUtf8(), FileReplacement::Access::Usual)
               .ok();
}

} // namespace

QString entryFile() {
    return fileNamed(EntryName);
}

QString oldEntryFile() {
    return fileNamed(OldEntryName);
}

// The order matters: quoting escapes, then "%", then the value escapes. For /opt/a$b the "$"
// becomes "\$" and then "\\$", giving "/opt/a\\$b" in quotes; a single backslash in the path ends
// up as four.
QString execLine(const QString& executablePath) {
    // Desktop entries quote an argument holding reserved characters and escape
    // '"', '`', '$' and '\' inside the quotes.
    QString escaped;
    for (QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // '%' is a field code; a literal one is written twice.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The escaping rules of the format apply once more to the whole value.
    return QLatin1Char('"') + escapedValue(escaped) + QLatin1Char('"');
}

// No quotes and no doubled "%", since this value is a path and not a command line.
QString tryExecValue(const QString& executablePath) {
    return escapedValue(executablePath);
}

void write(const QString& executablePath) {
    if (!writeEntry(executablePath))
        throw std::runtime_error(
            QStringLiteral("Failed to set data for '%1'").arg(ValueName).toStdString());
    // Two entries would start the program twice.
    QFile::remove(oldEntryFile());
}

void moveOldEntry(const QString& executablePath) {
    // The old file's existence is tested first, so a user without autostart does not get an entry.
    if (QFile::exists(oldEntryFile()) && writeEntry(executablePath))
        QFile::remove(oldEntryFile());
}

void remove() {
    QFile::remove(entryFile());
    QFile::remove(oldEntryFile());
}

} // namespace cfgvault::Autostart

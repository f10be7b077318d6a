#include "platform/Autostart.h"

#include "platform/AppPaths.h"
#include "platform/FileReplacement.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace cfgvault::Autostart {

QString entryFile() {
    return AppPaths::autostartDir() + QLatin1Char('/') + EntryName + QStringLiteral(".desktop");
}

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
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void write(const QString& executablePath) {
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=cfgvault\n"
                                         "Comment=m0n0wall configuration backups\n"
                                         "Exec=%1\n"
                                         "Icon=cfgvault\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execLine(executablePath));
    if (!QDir().mkpath(AppPaths::autostartDir()) ||
        FileReplacement::replace(entryFile(), entry.toUtf8(), FileReplacement::Access::Usual)
            .has_value())
        throw std::runtime_error(
            QStringLiteral("Failed to set data for '%1'").arg(EntryName).toStdString());
}

void remove() {
    QFile::remove(entryFile());
}

} // namespace cfgvault::Autostart

/*
 * After a host's successful backup, deletes day files in that backup's folder last modified more
 * than keepDays days ago.
 */
#include "runs/DayFileCleaner.h"

#include "runs/RunSettingsSource.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace cfgvault {

void DayFileCleaner::hostFinished(const HostOutcome& outcome) {
    const int days = m_settings.keepDays();
    // Zero or negative days keep everything; without a backup file there is no folder to clean.
    if (days <= 0 || !outcome.succeeded || outcome.backupFile.isEmpty())
        return;
    const QFileInfo written(outcome.backupFile);
    const QDateTime oldest = QDateTime::currentDateTime().addDays(-days);
    const QDir folder = written.absoluteDir();
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("config-*.xml")}, QDir::Files | QDir::NoSymLinks)) {
        // The file just written stays, whatever its modification time.
        if (file.fileName() != written.fileName() && file.lastModified() < oldest)
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace cfgvault

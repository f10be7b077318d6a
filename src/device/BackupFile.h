#pragma once

#include "platform/DateTimeFormats.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace cfgvault {

class AnswerFile;

// The backup file of a host: StorePath/Alias/config-host-date.xml, one per host
// and day, holding the device's answer byte for byte.
namespace BackupFile {

// "config-" + host + "-" + the date of `moment` in `formats` + ".xml", with every
// "/" and "\" of the host and the date replaced by "-", so the name stays one
// name; so are the date's characters that other systems refuse in a name
// (: * ? " < > |), for a store folder on a shared or removable drive.
QString fileName(const QString& host, const QDateTime& moment, const DateTimeFormats& formats);

// Whether a whole body is a configuration rather than a login or error page
// or an answer cut off on the way: ConfigurationCheck over all of it at once.
bool holdsConfiguration(QByteArrayView body);

// Writes `bytes` to `path` through a temporary file in the same folder, flushed
// to disk and renamed over the old file, owner-only: a failed or interrupted
// write never leaves a truncated file nor loses the copy already there. A
// symbolic link at `path` is neither written through nor replaced: the write
// fails. Throws std::runtime_error naming the file and the reason.
void write(const QString& path, const QByteArray& bytes);

// Writes `bytes` as the file `name` of a host's `folder`, making the folder
// first when it is missing (one level, owner-only), and returns the file's
// path. A folder that cannot be made, a file in its place or a symbolic link
// in the place of the folder or of the file fails the write as write() does.
QString writeInFolder(const QString& folder, const QString& name, const QByteArray& bytes);

// The same for an answer kept in a file of that folder (AnswerFile): it is
// synced and renamed into place, never copied.
QString moveInFolder(const QString& folder, const QString& name, AnswerFile& answer);

} // namespace BackupFile
} // namespace cfgvault

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace cfgvault {

// The backup file of a host: StorePath/Alias/config-host-date.xml, one per host
// and day, holding the device's answer byte for byte.
namespace BackupFile {

// "config-" + host + "-" + the short date of `moment` + ".xml", with every "/"
// and "\" of the host and the date replaced by "-", so the name stays one name.
QString fileName(const QString& host, const QDateTime& moment);

// Whether a body is a configuration rather than a login or error page: after an
// optional UTF-8 byte order mark and blanks, an XML document that opens with its
// declaration or its root element and whose first element is a complete start
// tag. Not when that root is html in any case or the document type is named
// html. Read with QXmlStreamReader up to that start tag only, so whatever
// follows it does not matter, while a cut or malformed prolog, plain text and an
// empty body are no configuration; the encoding a declaration names plays no part.
bool holdsConfiguration(const QByteArray& body);

// Writes `bytes` to `path` through a temporary file in the same folder, flushed
// to disk and renamed over the old file, owner-only: a failed or interrupted
// write never leaves a truncated file nor loses the copy already there. A
// symbolic link at `path` is replaced, never written through.
// Throws std::runtime_error naming the file and the system's reason.
void write(const QString& path, const QByteArray& bytes);

} // namespace BackupFile
} // namespace cfgvault

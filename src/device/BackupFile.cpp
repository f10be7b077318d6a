#include "device/BackupFile.h"

#include "log/ActivityLog.h"
#include "platform/FileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <stdexcept>

namespace cfgvault::BackupFile {

namespace {

QString withoutSeparators(QString text) {
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return text;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The body past an optional UTF-8 byte order mark and the blanks after it; the
// reader takes a declaration only at the very start.
QByteArrayView withoutLead(QByteArrayView body) {
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    while (!body.isEmpty() && isBlank(body.front()))
        body = body.sliced(1);
    return body;
}

bool isHtml(QStringView name) {
    return name.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

// Reads up to the first start tag. Without a declaration that tag must come
// first; with one, comments, instructions and a document type may come
// between. Every token consumes text and the reader ends on an error, so a cut
// or malformed prolog ends the reading.
bool rootIsConfiguration(QXmlStreamReader& reader) {
    if (reader.readNext() != QXmlStreamReader::StartDocument)
        return false;
    const bool declared = !reader.documentVersion().isEmpty();
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            return !isHtml(reader.qualifiedName());
        if (!declared || token == QXmlStreamReader::Invalid ||
            token == QXmlStreamReader::EndDocument ||
            (token == QXmlStreamReader::DTD && isHtml(reader.dtdName())))
            return false;
    }
}

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Cannot write the backup file '%1': %2").arg(path, reason).toStdString());
}

} // namespace

QString fileName(const QString& host, const QDateTime& moment) {
    return QStringLiteral("config-") + withoutSeparators(host) + QLatin1Char('-') +
           withoutSeparators(ShortDateText(moment)) + QStringLiteral(".xml");
}

bool holdsConfiguration(const QByteArray& body) {
    const QByteArrayView text = withoutLead(body);
    if (!text.startsWith('<'))
        return false; // the reader itself would pass over a byte order mark and blanks
    // Handed text rather than bytes, the reader leaves aside the encoding a
    // declaration names, which it may not know. The markup that decides is
    // ASCII; a byte that is no UTF-8 reads as U+FFFD, which comments and values
    // take and a name does not.
    QXmlStreamReader reader(QString::fromUtf8(text));
    reader.setNamespaceProcessing(false); // a prefix names the root as it stands
    return rootIsConfiguration(reader);
}

void write(const QString& path, const QByteArray& bytes) {
    // A replacement writes through a symbolic link to wherever it points; the
    // backup replaces the link itself, so it stays inside its folder.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    if (const std::optional<QString> reason =
            FileReplacement::replace(path, bytes, FileReplacement::Access::OwnerOnly))
        fail(path, *reason);
}

} // namespace cfgvault::BackupFile

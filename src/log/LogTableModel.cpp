#include "log/LogTableModel.h"

#include "log/ActivityLog.h"
#include "platform/FieldText.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace cfgvault {

namespace {

const char* const Headers[] = {"Date", "Time", "Log messages"};

[[noreturn]] void fail(const QString& what, const QString& path, const QString& why) {
    throw std::runtime_error(QStringLiteral("%1 '%2': %3").arg(what, path, why).toStdString());
}

// Offsets where lines start, read in one pass through a small buffer; a line ends
// at LF (a CR before it is dropped when the line is read). The last entry is the
// end of the file. Empty for an empty file.
std::vector<qint64> findLineStarts(QFile& file) {
    std::vector<qint64> starts;
    starts.reserve(size_t(file.size() / 64 + 2));
    // A buffer no larger than the file (a file that grows meanwhile is read in
    // more turns), so that the frequent reload of a short log costs little.
    std::vector<char> buffer(size_t(std::clamp<qint64>(file.size(), 4096, 1 << 20)));
    qint64 offset = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            fail(QStringLiteral("Cannot read the log file"), file.fileName(), file.errorString());
        if (n == 0)
            break;
        if (offset == 0)
            starts.push_back(0);
        const char* begin = buffer.data();
        const char* end = begin + n;
        for (const char* p = begin;
             (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))); ++p)
            starts.push_back(offset + (p - begin) + 1);
        offset += n;
    }
    if (starts.empty())
        return starts;
    if (starts.back() != offset)
        starts.push_back(offset); // the last line has no LF
    return starts;
}

} // namespace

LogTableModel::LogTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void LogTableModel::reload(const QString& path) {
    // A link in the place of the log is not followed, neither to read what it
    // points at nor to create a file there.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        fail(QStringLiteral("Cannot read the log file"), path,
             QStringLiteral("it is a symbolic link, which is never followed"));
    QFile file(path);
    if (!file.exists()) {
        // Appending truncates nothing, should another program create it meanwhile.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            fail(QStringLiteral("Cannot create the log file"), path, file.errorString());
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("Cannot read the log file"), path, file.errorString());
    const FileIdentity before = FileIdentity::of(file);
    std::vector<qint64> starts = findLineStarts(file);
    if (starts.empty())
        return;
    beginResetModel();
    m_path = path;
    m_lineStarts = std::move(starts);
    // Written while it was read: the state stays unknown, the first row read
    // reloads.
    m_loaded = m_lineStarts.back() == before.size ? before : FileIdentity{};
    m_reloadPending = false;
    m_lines.clear();
    endResetModel();
}

void LogTableModel::clear() {
    beginResetModel();
    m_path.clear();
    m_loaded = FileIdentity{};
    m_lineStarts.clear();
    m_lines.clear();
    endResetModel();
}

QString LogTableModel::lineAt(qsizetype row) const {
    if (const QString* cached = m_lines.object(row))
        return *cached;
    // Row 0 of the model is the newest line, the file's last.
    const qsizetype lines = qsizetype(m_lineStarts.size()) - 1;
    const size_t index = size_t(lines - 1 - row);
    const qint64 start = m_lineStarts[index];
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        FileIdentity::of(file) != m_loaded || !file.seek(start)) {
        reloadSoon();
        return QString();
    }
    QByteArray bytes = file.read(m_lineStarts[index + 1] - start);
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    auto* line = new QString(QString::fromUtf8(bytes));
    const QString text = *line;
    m_lines.insert(row, line);
    return text;
}

// Not from inside a view's question: the reload resets the model.
void LogTableModel::reloadSoon() const {
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QMetaObject::invokeMethod(
        const_cast<LogTableModel*>(this),
        [this] {
            auto* self = const_cast<LogTableModel*>(this);
            if (!m_reloadPending || m_path.isEmpty())
                return;
            self->m_reloadPending = false;
            try {
                self->reload(m_path);
            } catch (const std::exception&) {
                // Unreadable now: the rows stay empty until the next reload.
            }
        },
        Qt::QueuedConnection);
}

QString LogTableModel::cell(int column, int row) const {
    if (row < 1 || row > rowCount() || m_lineStarts.empty())
        return QString();
    return getField(lineAt(row - 1), QLatin1Char('|'), column + 1);
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_lineStarts.empty() ? 1 : int(m_lineStarts.size() - 1);
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return cell(index.column(), index.row() + 1);
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 2)
        return {};
    return QString::fromLatin1(Headers[section]);
}

} // namespace cfgvault

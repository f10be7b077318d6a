#include "log/LogTableModel.h"

#include "log/ActivityLog.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace cfgvault {

namespace {

const char* const kHeaders[] = {"Date", "Time", "Log messages"};

[[noreturn]] void fail(const QString& what, const QString& path, const QString& why) {
    throw std::runtime_error(QStringLiteral("%1 '%2': %3").arg(what, path, why).toStdString());
}

// Offsets where lines start; a line ends at LF (a CR before it is dropped later).
// The last entry is the end of the content.
std::vector<qint64> findLineStarts(const QByteArray& content) {
    std::vector<qint64> starts;
    const char* begin = content.constData();
    const char* end = begin + content.size();
    starts.reserve(size_t(content.size() / 64 + 2));
    const char* p = begin;
    while (p < end) {
        starts.push_back(p - begin);
        const void* lf = std::memchr(p, '\n', size_t(end - p));
        p = lf ? static_cast<const char*>(lf) + 1 : end;
    }
    starts.push_back(content.size());
    return starts;
}

} // namespace

LogTableModel::LogTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void LogTableModel::reload(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            fail(QStringLiteral("Cannot create the log file"), path,
                 QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read the log file"), path, file.errorString());
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read the log file"), path, file.errorString());
    if (content.isEmpty())
        return;
    beginResetModel();
    m_content = std::move(content);
    m_lineStarts = findLineStarts(m_content);
    endResetModel();
}

void LogTableModel::clear() {
    beginResetModel();
    m_content.clear();
    m_lineStarts.clear();
    endResetModel();
}

QString LogTableModel::lineAt(qsizetype row) const {
    // Row 0 of the model is the newest line, the file's last.
    const qsizetype lines = qsizetype(m_lineStarts.size()) - 1;
    const qsizetype index = lines - 1 - row;
    qint64 start = m_lineStarts[size_t(index)];
    qint64 end = m_lineStarts[size_t(index) + 1];
    if (end > start && m_content[end - 1] == '\n')
        --end;
    if (end > start && m_content[end - 1] == '\r')
        --end;
    return QString::fromUtf8(m_content.constData() + start, end - start);
}

QString LogTableModel::cell(int column, int row) const {
    if (row < 1 || row > rowCount() || m_lineStarts.empty())
        return QString();
    return GetField(lineAt(row - 1), QLatin1Char('|'), column + 1);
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
    return QString::fromLatin1(kHeaders[section]);
}

} // namespace cfgvault

#pragma once

#include "platform/FileIdentity.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QCache>
#include <QString>

#include <vector>

namespace cfgvault {

// The log table: the lines of the log file, newest first, each split by getField
// into Date, Time and Log messages. A reload reads the file once to find where its
// lines start and keeps only those offsets; the text of a row is read back when a
// view asks for it, so a large log costs one pass and little memory. Until the
// first non-empty load, and after a clear, the table holds one blank row.
//
// The offsets are good only for the file as it was loaded: when its size,
// modification time or identity has changed since (another program wrote it),
// a row not read yet shows empty and the table reloads itself at once, so it
// never shows pieces of lines.
class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogTableModel(QObject* parent = nullptr);

    // Reads the log file. A missing file is created empty and leaves the table as
    // it was; so does an empty file. Throws std::runtime_error when the file
    // cannot be created or read.
    void reload(const QString& path);
    // One blank row, as after "Clear".
    void clear();
    // The fields of table row r (from 1, as the grid counts below its header).
    QString cell(int column, int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString lineAt(qsizetype row) const;
    void reloadSoon() const;

    QString m_path;
    FileIdentity m_loaded; // the file as loaded
    mutable bool m_reloadPending = false;
    std::vector<qint64> m_lineStarts; // start of each line; one more entry marks the end
    mutable QCache<qsizetype, QString> m_lines{512};
};

} // namespace cfgvault

#pragma once

#include "history/HistoryVersion.h"

#include <QAbstractTableModel>
#include <QList>

namespace cfgvault {

// A host's kept versions as the history window lists them, newest first: the
// date and time of the run, the size, and what it changed ("changed N lines",
// or "first"). Texts are made only for the rows on screen, so a long history
// fills the list at once.
class HistoryVersionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DateColumn, SizeColumn, ChangeColumn, ColumnCount };

    explicit HistoryVersionModel(QObject* parent = nullptr);

    void setVersions(const QList<HistoryVersion>& versions);
    const HistoryVersion& version(int row) const { return m_versions.at(row); }
    const QList<HistoryVersion>& versions() const { return m_versions; }

    // The run's date and time in the user's locale, as the log shows them.
    static QString dateText(const HistoryVersion& version);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<HistoryVersion> m_versions;
};

} // namespace cfgvault

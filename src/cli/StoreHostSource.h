#pragma once

#include "runs/HostSource.h"

#include <QList>
#include <QStringList>

namespace cfgvault {

// The stored hosts as a run's host table, for runs without the window: what the
// window's loader puts into its host grid, read from the store at construction.
// Row 0 is the header; the hosts follow in the store's order.
class StoreHostSource : public HostSource {
public:
    // Every stored host.
    StoreHostSource();
    // Only the named hosts, in the order given, each taken as Status "ON" and
    // Reboot "1", as the host editor's BackUp and Reboot take their host. A name
    // matches a stored Alias without regard to case, as the store compares them;
    // throws CommandError for a name that matches none.
    explicit StoreHostSource(const QStringList& aliases);

    int rowCount() const override { return int(m_rows.size()); }
    int currentRow() const override { return 1; }
    HostRow row(int index) const override { return m_rows.value(index); }

    // The stored hosts with User and Pass in plain text, in the store's order.
    static QList<HostRow> readHosts();

private:
    QList<HostRow> m_rows;
};

} // namespace cfgvault

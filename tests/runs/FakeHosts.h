#pragma once

#include "runs/HostSource.h"

#include <QList>

namespace cfgvault::test {

// A host table in memory: row 0 is the header, as in the window's grid.
class FakeHosts : public HostSource {
public:
    QList<HostRow> rows{HostRow{}};
    int current = 1;

    void add(const HostRow& row) { rows.append(row); }

    int rowCount() const override { return int(rows.size()); }
    int currentRow() const override { return current; }
    HostRow row(int index) const override { return rows.value(index); }
};

} // namespace cfgvault::test

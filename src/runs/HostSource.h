#pragma once

#include "runs/HostRow.h"

namespace cfgvault {

// The host table that a run walks through (StringGrid1 in the main window; the
// store itself for a command line). Row 0 is the header; host rows start at 1.
class HostSource {
public:
    virtual ~HostSource() = default;

    // Number of rows, the header row included.
    virtual int rowCount() const = 0;
    // The selected row, for a run over the current row only.
    virtual int currentRow() const = 0;
    // The cells of a row as they are now; a run reads a row when it reaches it.
    virtual HostRow row(int index) const = 0;
};

} // namespace cfgvault

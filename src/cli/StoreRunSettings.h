#pragma once

#include "runs/RunKind.h"

#include <QString>

namespace cfgvault {

// The settings a run reads, as the window's loader puts them into its settings
// controls: the retry limits as typed, the logging switch and the store folder.
struct StoreRunSettings {
    QString downloadRetries = QStringLiteral("2"); // "DTries"
    QString rebootRetries = QStringLiteral("2");   // "RTries"
    bool logging = false;                          // "Logging" converts to 1
    QString storePath;                             // "Path", else the current folder

    QString retries(RunKind kind) const {
        return kind == RunKind::Backup ? downloadRetries : rebootRetries;
    }

    // Reads them from the store now. Throws std::runtime_error when "Logging" is
    // no whole number, as the window's loader does.
    static StoreRunSettings read();
};

} // namespace cfgvault

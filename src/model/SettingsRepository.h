#pragma once

#include "model/Settings.h"

namespace cfgvault {

// The settings in the store. Each call opens the store and releases it before
// it returns.
class SettingsRepository {
public:
    // Every setting, missing ones at their defaults; the store folder defaults
    // to the process's current folder. Throws StoreError naming a value that is
    // not text.
    static Settings load();
    // One value, as the settings page writes it the moment a control changes.
    static void write(const QString& name, const QString& text);
    // One value, or `defaultText` when it is missing.
    static QString read(const QString& name, const QString& defaultText);
};

} // namespace cfgvault

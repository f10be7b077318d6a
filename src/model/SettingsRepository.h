#pragma once

#include "model/Settings.h"

#include <QList>

#include <utility>

namespace cfgvault {

// Stored values by name, in the order they are written: {"DHours", "07"}, ...
using StoredSettings = QList<std::pair<QString, QString>>;

// The settings in the store. Each call opens the store and releases it before
// it returns.
class SettingsRepository {
public:
    // Every setting, missing ones at their defaults; the store folder as
    // storeFolder() settles it. Throws StoreError naming a value that is not text.
    static Settings load();
    // The stored store folder. Until one is stored, the default folder
    // (AppPaths::defaultStoreFolder) is created owner-only and stored, so that
    // every later start, from wherever it comes, finds the same folder even when
    // the environment that chose it changes. A default that cannot be created is
    // returned but not stored: a later start tries again. The date and time
    // patterns of the desktop's locale (DateTimeFormats::ofLocale) are stored
    // then too, each while none is.
    static QString storeFolder();
    // One value, as the settings page writes it the moment a control changes.
    static void write(const QString& name, const QString& text);
    // Several values in one transaction: all of them are stored, or none.
    static void write(const StoredSettings& values);
    // One value, or `defaultText` when it is missing.
    static QString read(const QString& name, const QString& defaultText);
    // One value, or its default (settingDefault) when it is missing.
    static QString read(const QString& name);
};

} // namespace cfgvault

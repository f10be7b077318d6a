#include "cli/StoreRunSettings.h"

#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
#include "store/WholeNumber.h"

#include <QDir>

namespace cfgvault {

StoreRunSettings StoreRunSettings::read() {
    SettingsStore sys(SysKeyPath);
    auto value = [&](const char* ident, const QString& defaultText) {
        return sys.ReadString(QString(), QString::fromLatin1(ident), defaultText);
    };
    StoreRunSettings settings;
    settings.downloadRetries = value("DTries", QStringLiteral("2"));
    settings.rebootRetries = value("RTries", QStringLiteral("2"));
    settings.logging = StrToInt(value("Logging", QStringLiteral("0"))) == 1;
    settings.storePath = value("Path", QDir::currentPath());
    sys.release();
    return settings;
}

} // namespace cfgvault

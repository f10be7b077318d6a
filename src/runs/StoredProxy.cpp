#include "runs/StoredProxy.h"

#include "model/ProxySetting.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"

#include <exception>

namespace cfgvault {

DeviceProxy storedProxy() {
    QString stored;
    try {
        stored = SettingsRepository::read(SettingNames::Proxy);
    } catch (const std::exception&) {
        // A value that is no text: the environment holds, as for a missing one.
    }
    const ProxySetting setting = ProxySetting::fromStored(stored);
    switch (setting.route()) {
    case ProxySetting::Route::System:
        break;
    case ProxySetting::Route::Direct:
        return {.route = DeviceProxy::Route::Direct, .url = QString()};
    case ProxySetting::Route::Through:
        return {.route = DeviceProxy::Route::Through, .url = setting.url()};
    }
    return {};
}

} // namespace cfgvault

#include "runs/StoredProxy.h"

#include "model/ProxyPassword.h"
#include "model/ProxySetting.h"
#include "model/Settings.h"
#include "model/SettingsRepository.h"

#include <exception>

namespace cfgvault {

DeviceProxy storedProxy() {
    QString stored;
    try {
        // A password the keyring cannot give leaves the URL without it: the
        // proxy then refuses, and the attempt fails saying so.
        const Result<QString> kept = ProxyPassword::withPassword();
        stored = kept ? kept.value() : SettingsRepository::read(SettingNames::Proxy);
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

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

typedef void CURL;

namespace cfgvault {

// How the requests of a run, and the TLS handshakes that check a device's key,
// reach the device. Through a proxy, an HTTPS device's connection is a tunnel
// (CONNECT) and its key is checked end to end as on a direct connection.
struct DeviceProxy {
    enum class Route {
        Environment, // libcurl reads http_proxy, https_proxy, all_proxy and no_proxy
        Direct,      // no proxy, whatever the environment says
        Through,     // the proxy `url` for every device, no_proxy or not
    };

    Route route = Route::Environment;
    QString url; // Through: the proxy, with its user and password if it needs them

    void applyTo(CURL* handle) const;
    // The proxy's password as the URL holds it and decoded: texts no failure
    // may show. (The user name may show, as it does in the settings.)
    QList<QByteArray> passwords() const;
};

} // namespace cfgvault

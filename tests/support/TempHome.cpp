#include "support/TempHome.h"

#include <QFile>

namespace cfgvault::test {

TempHome::TempHome() {
    m_environment.set("CFGVAULT_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")));
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                              "no_proxy", "NO_PROXY"})
        m_environment.unset(proxy);
    // No desktop notice of a test reaches the desktop of whoever runs the tests,
    // nor does a test reach the desktop's keyring: a bus where nobody listens,
    // unless a test starts its own (SessionBus, SecretServiceSession).
    m_environment.set("DBUS_SESSION_BUS_ADDRESS",
                      "unix:path=" + QFile::encodeName(m_dir.path() + QStringLiteral("/no-bus")));
}

TempHome::~TempHome() = default;

} // namespace cfgvault::test

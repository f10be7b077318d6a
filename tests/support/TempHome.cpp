#include "support/TempHome.h"

#include <QFile>

namespace cfgvault::test {

TempHome::TempHome() {
    m_environment.set("CFGVAULT_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")));
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                              "no_proxy", "NO_PROXY"})
        m_environment.unset(proxy);
    // Nor does it reach the keyring of the desktop it runs on: a session bus
    // that is not there, unless a test starts one of its own.
    m_environment.set("DBUS_SESSION_BUS_ADDRESS",
                      QFile::encodeName(QStringLiteral("unix:path=") + m_dir.path() +
                                        QStringLiteral("/no-session-bus")));
}

TempHome::~TempHome() = default;

} // namespace cfgvault::test

#include "support/TempHome.h"

#include <QFile>

namespace cfgvault::test {

TempHome::TempHome() {
    m_environment.set("CFGVAULT_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")));
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                              "no_proxy", "NO_PROXY"})
        m_environment.unset(proxy);
}

TempHome::~TempHome() = default;

} // namespace cfgvault::test

#include "support/TempHome.h"

#include <QFile>

namespace cfgvault::test {

TempHome::TempHome() {
    m_hadPrevious = qEnvironmentVariableIsSet("CFGVAULT_HOME");
    m_previous = qgetenv("CFGVAULT_HOME");
    qputenv("CFGVAULT_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")));
}

TempHome::~TempHome() {
    if (m_hadPrevious)
        qputenv("CFGVAULT_HOME", m_previous);
    else
        qunsetenv("CFGVAULT_HOME");
}

} // namespace cfgvault::test

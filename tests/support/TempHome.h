#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"

namespace cfgvault::test {

// A fresh, private $CFGVAULT_HOME for one test; the previous value comes back
// when it goes out of scope. Meanwhile the proxy variables of the environment
// the tests run in are gone: a test talks to its own device on this machine,
// never through a proxy someone set up for their shell, and the session bus is
// one where nobody listens.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
};

} // namespace cfgvault::test

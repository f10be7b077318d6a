#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

namespace cfgvault::test {

// A fresh, private $CFGVAULT_HOME for one test; the previous value comes back
// when it goes out of scope.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace cfgvault::test

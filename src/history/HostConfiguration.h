#pragma once

#include <QByteArray>
#include <QString>

namespace cfgvault {

// One host's configuration as a backup run downloaded it.
struct HostConfiguration {
    QString alias;
    QByteArray bytes;
};

} // namespace cfgvault

#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QWidget>

namespace cfgvault::test {

// The top-level windows from the bottom of the stack to its top, as the window
// manager stacks them.
inline QList<WId> windowStacking() {
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    xprop.waitForFinished(5000);
    const QString line = QString::fromLatin1(xprop.readAllStandardOutput());
    QList<WId> windows;
    for (const QString& id : line.mid(line.indexOf('#') + 1).split(',', Qt::SkipEmptyParts))
        windows << id.trimmed().toULongLong(nullptr, 16);
    return windows;
}

} // namespace cfgvault::test

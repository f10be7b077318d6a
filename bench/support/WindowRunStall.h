#pragma once

#include "gui/MainWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace cfgvault::bench {

// The longest the window's event loop goes without turning, in milliseconds,
// while it backs up every host: a zero-interval timer counts the gaps between
// its turns from the click on "BackUp" to the run's end.
inline qint64 longestStallDuringBackup(MainWindow& window) {
    QElapsedTimer sinceLastTurn;
    qint64 longestGapMs = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout,
                     [&] { longestGapMs = std::max(longestGapMs, sinceLastTurn.restart()); });
    window.findChild<QPushButton*>(QStringLiteral("backupButton"))->click();
    sinceLastTurn.start();
    turn.start();
    while (window.runInProgress())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    turn.stop();
    return longestGapMs;
}

} // namespace cfgvault::bench

#include "gui/ApplicationSetup.h"

#include <QApplication>

#include <clocale>

namespace cfgvault {

void setUpApplication() {
    // Dates and times in file names and log lines follow the user's locale.
    std::setlocale(LC_TIME, "");
    QApplication::setApplicationName(QStringLiteral("cfgvault"));
    QApplication::setApplicationVersion(QStringLiteral(CFGVAULT_VERSION));
    // Desktops match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.cfgvault.cfgvault"));
    // The window hides to the tray; only the exit question ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

} // namespace cfgvault

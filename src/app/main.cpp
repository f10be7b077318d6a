#include "app/TForm1.h"
#include "cli/CommandLine.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv) {
    // A command runs headless: no display, no tray, no single-instance guard.
    if (cfgvault::IsCommandLine(argc, argv))
        return cfgvault::RunCommandLine(argc, argv);

    QApplication application(argc, argv);
    // Dates and times in file names and log lines follow the user's locale.
    std::setlocale(LC_TIME, "");
    QApplication::setApplicationName(QStringLiteral("cfgvault"));
    QApplication::setApplicationDisplayName(QStringLiteral("cfgvault"));
    QApplication::setApplicationVersion(QStringLiteral(CFGVAULT_VERSION));
    // The window hides to the tray; only the exit question ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    cfgvault::TForm1 form;
    if (!form.passedInstanceGuard())
        return 1;
    form.show();
    return application.exec();
}

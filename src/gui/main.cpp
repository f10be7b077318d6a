#include "gui/ApplicationSetup.h"
#include "gui/MainWindow.h"
#include "cli/CommandLine.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A command runs headless: no display, no tray, no single-instance guard.
    if (cfgvault::IsCommandLine(argc, argv))
        return cfgvault::RunCommandLine(argc, argv);

    QApplication application(argc, argv);
    cfgvault::setUpApplication();
    cfgvault::MainWindow window;
    if (!window.passedInstanceGuard())
        return 1;
    window.show();
    return application.exec();
}

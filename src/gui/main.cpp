#include "cli/CommandLine.h"
#include "gui/ApplicationSetup.h"
#include "gui/ErrorGuard.h"
#include "gui/InstanceActivation.h"
#include "gui/MainWindow.h"
#include "platform/Autostart.h"
#include "platform/SingleInstance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // A command runs headless: no display, no tray, no single-instance guard.
    if (cfgvault::isCommandLine(argc, argv))
        return cfgvault::runCommandLine(argc, argv);

    QApplication application(argc, argv);
    cfgvault::setUpApplication();
    cfgvault::MainWindow window;
    const QString instanceFolder = cfgvault::SingleInstance::defaultFolder();
    if (!window.passedInstanceGuard()) {
        // The window that runs comes to the front instead: hidden in the tray,
        // or on a desktop without one, it may have no other way back.
        cfgvault::InstanceActivation::requestActivation(instanceFolder);
        return 1;
    }
    // An autostart entry that an earlier version wrote under the old name
    // takes the new one, and names this program.
    cfgvault::Autostart::moveOldEntry(QCoreApplication::applicationFilePath());
    cfgvault::InstanceActivation activation;
    QObject::connect(&activation, &cfgvault::InstanceActivation::activationRequested, &window,
                     [&window] { cfgvault::guarded(&window, [&] { window.bringToFront(); }); });
    if (!activation.listen(instanceFolder)) {
        // The window runs all the same; only a second start cannot reach it.
        std::fprintf(stderr, "cfgvault-window: a second start cannot reach this window: %s\n",
                     activation.errorString().toLocal8Bit().constData());
    }
    window.show();
    return application.exec();
}

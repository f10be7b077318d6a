#include "cli/CommandLine.h"
#include "gui/ApplicationSetup.h"
#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "gui/InstanceActivation.h"
#include "gui/MainWindow.h"
#include "model/HostSecrets.h"
#include "platform/Autostart.h"
#include "platform/CoreDumps.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // A command runs headless: no display, no tray, no single-instance guard.
    if (cfgvault::isCommandLine(argc, argv))
        return cfgvault::runCommandLine(argc, argv);

    cfgvault::disableCoreDumps();
    QApplication application(argc, argv);
    cfgvault::setUpApplication();
    // Before the window loads the hosts: the credentials the store still keeps
    // go into the keyring when one answers.
    QStringList secretsLeft;
    try {
        secretsLeft = cfgvault::HostSecrets::moveToKeyringAtStart();
    } catch (const std::exception& e) {
        secretsLeft << QString::fromUtf8(e.what());
    }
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
    if (!secretsLeft.isEmpty())
        cfgvault::Dialogs::error(&window, secretsLeft.join(QLatin1Char('\n')));
    return application.exec();
}

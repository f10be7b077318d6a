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
#include "resources/TlsProvisioning.h"
#include "runs/RunNotice.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <string>

namespace {

// The page of "--show PAGE" or "--show=PAGE" among the window's arguments
// (the toolkit's own are gone by now); empty without one.
QString shownPage(const QStringList& arguments) {
    const QString option = QString::fromLatin1(cfgvault::WindowShowOption);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == option)
            return arguments.value(i + 1);
        if (arguments[i].startsWith(option + QLatin1Char('=')))
            return arguments[i].mid(option.size() + 1);
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    const std::string httpClientFailure = cfgvault::loadHttpClient();
    if (!httpClientFailure.empty() && cfgvault::isCommandLine(argc, argv)) {
        std::fprintf(stderr, "cfgvault: %s\n", httpClientFailure.c_str());
        return 2;
    }
#endif
    // A command runs headless: no display, no tray, no single-instance guard.
    if (cfgvault::isCommandLine(argc, argv))
        return cfgvault::runCommandLine(argc, argv);

    cfgvault::disableCoreDumps();
    QApplication application(argc, argv);
    cfgvault::setUpApplication();
#ifdef _WIN32
    if (!httpClientFailure.empty()) {
        cfgvault::Dialogs::error(nullptr, QString::fromStdString(httpClientFailure));
        return 2;
    }
#endif
    // Before the window loads the hosts: the credentials the store still keeps
    // go into the keyring when one answers.
    QStringList secretsLeft;
    try {
        secretsLeft = cfgvault::HostSecrets::moveToKeyringAtStart();
    } catch (const std::exception& e) {
        secretsLeft << QString::fromUtf8(e.what());
    }
    const QString page = shownPage(QCoreApplication::arguments());
    if (!page.isEmpty() && !cfgvault::RunNotice::namesPage(page)) {
        std::fprintf(stderr,
                     "cfgvault-window: --show takes log or history:ALIAS, not '%s'; the window "
                     "opens as usual\n",
                     page.toLocal8Bit().constData());
    }
    cfgvault::MainWindow window;
    const QString instanceFolder = cfgvault::SingleInstance::defaultFolder();
    if (!window.passedInstanceGuard()) {
        // The window that runs comes to the front instead: hidden in the tray,
        // or on a desktop without one, it may have no other way back.
        cfgvault::InstanceActivation::requestActivation(instanceFolder, page);
        return 1;
    }
    // An autostart entry that an earlier version wrote under the old name
    // takes the new one, and names this program.
    cfgvault::Autostart::moveOldEntry(QCoreApplication::applicationFilePath());
    cfgvault::InstanceActivation activation;
    QObject::connect(&activation, &cfgvault::InstanceActivation::activationRequested, &window,
                     [&window](const QString& asked) {
                         cfgvault::guarded(&window, [&] {
                             if (!window.showNamedPage(asked))
                                 window.bringToFront();
                         });
                     });
    if (!activation.listen(instanceFolder)) {
        // The window runs all the same; only a second start cannot reach it.
        std::fprintf(stderr, "cfgvault-window: a second start cannot reach this window: %s\n",
                     activation.errorString().toLocal8Bit().constData());
    }
    window.show();
    if (!secretsLeft.isEmpty())
        cfgvault::Dialogs::error(&window, secretsLeft.join(QLatin1Char('\n')));
    if (cfgvault::RunNotice::namesPage(page)) {
        // Once the start's own showing (or hiding to the tray) is done.
        QTimer::singleShot(0, &window, [&window, page] {
            cfgvault::guarded(&window, [&] { window.showNamedPage(page); });
        });
    }
    return application.exec();
}

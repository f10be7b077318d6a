#include "gui/MainWindow.h"

#include "gui/ApplicationIcon.h"
#include "gui/DesktopIntegration.h"
#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "gui/HistoryVersionModel.h"
#include "gui/HistoryWindow.h"
#include "gui/HostEditorDialog.h"
#include "gui/HostGrid.h"
#include "gui/HostTableModel.h"
#include "gui/ScheduledLockWait.h"
#include "gui/SettingsPage.h"
#include "gui/WindowRunSettings.h"
#include "gui/WindowRunSink.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "model/HostFieldRules.h"
#include "model/HostRepository.h"
#include "model/HostSecrets.h"
#include "model/SettingChange.h"
#include "model/SettingsRepository.h"
#include "platform/RunLock.h"
#include "platform/SingleInstance.h"
#ifdef _WIN32
#include "resources/TlsProvisioning.h"
#endif
#include "runs/CertificateChanges.h"
#include "runs/DeviceRun.h"
#include "runs/RunController.h"
#include "store/StoreText.h"
#include "store/WholeNumber.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QWindow>

// The icons live in the windows library; a static library needs its resources
// pulled in by hand.
static void initResources() {
    Q_INIT_RESOURCE(icons);
}

namespace cfgvault {

namespace {

const QString ExitQuestion = QStringLiteral("Do you really want to exit cfgvault?");

// How long the exit waits for a run it has cancelled.
constexpr std::chrono::milliseconds ExitWaitForRun{2000};

bool convertsToOne(const QString& text) {
    return strToInt(text) == 1;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), m_runSettings(std::make_unique<WindowRunSettings>()),
      m_runSink(std::make_unique<WindowRunSink>(*this)) {
    initResources();
    buildWindow();
    setWindowIcon(applicationIcon());
    showPage(0);
    connectHandlers();
    createWindow();
}

bool MainWindow::silentBackupErrors() const {
    return m_settingsPage->silentErrors(RunKind::Backup);
}

bool MainWindow::silentRebootErrors() const {
    return m_settingsPage->silentErrors(RunKind::Reboot);
}

QString MainWindow::silentFailureNotice(bool backup, const QStringList& failedAliases) {
    return DesktopIntegration::silentFailureNotice(backup, failedAliases);
}

MainWindow::~MainWindow() {
    // The run goes first: its events must not reach a window half gone.
    delete m_runs;
    m_runs = nullptr;
    removeTrayIcon();
}

// ---------------------------------------------------------------------------
// Start-up, activation and shutdown

void MainWindow::createWindow() {
#ifdef _WIN32
    provisionTlsLibraries();
#endif
    // The single-instance guard comes first among the things a user could see.
    m_passedGuard = SingleInstance::acquire(SingleInstance::defaultFolder());
    if (!m_passedGuard)
        return;
    m_runs = new RunController(this);
    connect(m_runs, &RunController::finished, this, [this](RunKind kind, const QString& error) {
        guarded(this, [&] { onRunFinished(kind, error); });
    });
    addTrayIcon();
    m_hideAction->setEnabled(true);
    m_restoreAction->setEnabled(false);
    m_hostEditor = new HostEditorDialog(this);
    connect(m_hostEditor, &HostEditorDialog::saveRequested, this,
            [this](const Host& host) { guarded(m_hostEditor, [&] { saveHost(host); }); });
    connect(m_hostEditor, &HostEditorDialog::backupRequested, this,
            [this] { guarded(m_hostEditor, [this] { backUp(RunTarget::CurrentHost); }); });
    connect(m_hostEditor, &HostEditorDialog::rebootRequested, this, [this] {
        guarded(m_hostEditor,
                [this] { startAnsweredRun(RunKind::Reboot, RunTarget::CurrentHost); });
    });
    connect(m_hostEditor, &HostEditorDialog::trustRequested, this,
            [this](const QString& alias, const QString& address, const QString& pin) {
                guarded(m_hostEditor, [&] { trustHostKey(alias, address, pin); });
            });
    guarded(this, [&] {
        if (convertsToOne(SettingsRepository::read(SettingNames::StartMinimized))) {
            windowShown = false;
            startHiddenPending = true;
        } else {
            windowShown = true;
        }
    });
    refreshRunStartControls();
    armTimer();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::onFocusWindowChanged);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // The desktop session is ending: the same question as any close request.
        if (!manager.allowsInteraction())
            return;
        const bool ok = Dialogs::instance().message(this, ExitQuestion, QStringLiteral("Confirm"),
                                                    Dialogs::Buttons::OkCancel,
                                                    Dialogs::Icon::Question) == Dialogs::Answer::Ok;
        manager.release();
        if (!ok) {
            manager.cancel();
            return;
        }
        m_closeAccepted = true;
        close();
    });
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_activatedOnce) {
        // The first showing activates the window; do not depend on the window
        // manager granting the focus for the store to be loaded.
        m_activatedOnce = true;
        QTimer::singleShot(0, this, [this] { guarded(this, [this] { activate(); }); });
    }
}

void MainWindow::onFocusWindowChanged(QWindow* window) {
    // Coming back from another window of the program (the host editor, a
    // message box, a file dialog) reloads the store; switching in from another
    // application does not. A box is gone by the time the focus comes back, so
    // the visit is remembered when it begins.
    if (window && window != windowHandle()) {
        m_visitedOwnWindow = true;
        return;
    }
    if (!window || !m_visitedOwnWindow || !m_activatedOnce)
        return;
    m_visitedOwnWindow = false;
    if (runInProgress()) {
        // Reloading now would change the rows of the run: once it is over.
        m_activationPending = true;
        return;
    }
    guarded(this, [this] { activate(); });
}

void MainWindow::activate() {
    if (startHiddenPending) {
        startHiddenPending = false;
        hideWindow();
    }
    reloadFromStore();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_closeAccepted) {
        const auto answer =
            Dialogs::instance().message(this, ExitQuestion, QStringLiteral("Confirm"),
                                        Dialogs::Buttons::OkCancel, Dialogs::Icon::Question);
        if (answer != Dialogs::Answer::Ok) {
            event->ignore();
            return;
        }
        m_closeAccepted = true;
    }
    event->accept();
    // Once the exit is agreed to, no run starts: nothing pending survives it.
    dropPendingRuns();
    // A run in progress is broken off: its attempt aborted, no partial file, the
    // run lock let go.
    if (m_runs) {
        m_runs->cancel();
        m_runs->waitForEnd(ExitWaitForRun);
    }
    removeTrayIcon();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void MainWindow::requestExit() {
    close();
}

// ---------------------------------------------------------------------------
// Pages

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pageTabs) {
        if (event->type() == QEvent::MouseMove) {
            onTabBarMouse(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress) {
            onTabBarMouse(static_cast<QMouseEvent*>(event)->position().toPoint());
            m_tabChangeByMouse = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A press that changed no tab leaves the next change to the keyboard.
            m_tabChangeByMouse = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::onTabBarMouse(const QPoint& position) {
    hoveredTab = m_pageTabs->tabAt(position);
}

void MainWindow::onPageTabChanged() {
    // A click shows the page of the tab under the pointer, which is the tab just
    // selected; a change by keyboard shows the selected tab's page.
    const int page = m_tabChangeByMouse ? hoveredTab : m_pageTabs->currentIndex();
    m_tabChangeByMouse = false;
    showPage(page);
}

void MainWindow::showPage(int page) {
    if (page < 0 || page > 2)
        return;
    m_shownPage = page;
    for (QWidget* w : std::initializer_list<QWidget*>{m_addButton, m_editButton, m_deleteButton,
                                                      m_historyButton, m_hostsGroup})
        w->setVisible(page == 0);
    m_settingsPage->setVisible(page == 1);
    m_clearLogButton->setVisible(page == 2);
    m_logGroup->setVisible(page == 2);
    if (page == 0)
        m_hostGrid->setFocus();
    else if (page == 2)
        m_logView->setFocus();
}

// ---------------------------------------------------------------------------
// Loading the store into the window

void MainWindow::reloadFromStore() {
    // Settled first: a bad value further on stops the load, not the choice of folder.
    storePath = SettingsRepository::storeFolder();
    const int selectedRow = m_hostGrid->currentHostRow();

    // Applied value by value in the loader's order: a value that is no number
    // ends the load there, with what came before it shown.
    const Settings stored = SettingsRepository::load();
    m_settingsPage->load(stored);
    storePath = stored.storePath;
    showStorePath();

    m_hostTable->load(HostRepository::load());

    m_hostGrid->selectHostRow(std::min(selectedRow, m_hostTable->rowCount() - 1));
    publishRunSettings();
    reloadLogTable();
}

void MainWindow::showStorePath() {
    m_settingsPage->showStorePath(storePath);
}

// What a run on the worker thread reads of the settings page.
void MainWindow::publishRunSettings() {
    m_runSettings->publish({.backupRetries = m_settingsPage->retriesText(RunKind::Backup),
                            .rebootRetries = m_settingsPage->retriesText(RunKind::Reboot),
                            .logging = m_settingsPage->logging(),
                            .storePath = storePath,
                            .keepHistory = m_settingsPage->keepHistory(),
                            .keepDays = m_settingsPage->keepDays(),
                            .timeFormats = m_settingsPage->timeFormats(),

                            .silentBackupErrors = silentBackupErrors(),
                            .silentRebootErrors = silentRebootErrors(),
                            .changeNotices = m_settingsPage->changeNotices()});
}

// ---------------------------------------------------------------------------
// Store folder

void MainWindow::requireStoreFolder() {
    if (QFileInfo(storePath).isDir())
        return;
    do {
        restoreWindow();
        Dialogs::error(boxParent(), QStringLiteral("Path '") + storePath +
                                        QStringLiteral("' not found, please set path! "));
    } while (!changeStoreFolder());
}

void MainWindow::browseStoreFolder() {
    changeStoreFolder();
    reloadLogTable();
}

bool MainWindow::changeStoreFolder() {
    const QString previous = storePath;
    if (!chooseStoreFolder())
        return false;
    if (storePath != previous)
        SettingChange::ofStored(SettingNames::StorePath, storePath).apply();
    return true;
}

bool MainWindow::chooseStoreFolder() {
    const auto folder = Dialogs::instance().chooseFolder(
        boxParent(), QStringLiteral("Please specify a directory"), storePath);
    if (!folder)
        return false;
    storePath = QDir::cleanPath(QFileInfo(*folder).absoluteFilePath());
    showStorePath();
    publishRunSettings();
    return true;
}

// ---------------------------------------------------------------------------
// Activity log

void MainWindow::reloadLogTable() {
    requireStoreFolder();
    m_logTable->reload(logFilePath(storePath));
}

void MainWindow::clearLog() {
    requireStoreFolder();
    QFile::remove(logFilePath(storePath));
    m_logTable->clear();
    reloadLogTable();
}

// ---------------------------------------------------------------------------
// Window visibility (the tray and the scheduler are in MainWindowTray.cpp)

void MainWindow::closeToTray() {
    // "Close" hides through the menu item, which acts only while it is enabled.
    m_hideAction->trigger();
}

// ---------------------------------------------------------------------------
// Host list commands

void MainWindow::openHostEditor(const Host& host, bool editing) {
    m_hostEditor->open(host, editing, m_hostTable->host(m_hostGrid->currentHostRow()));
}

void MainWindow::addHost() {
    openHostEditor(newHost(), false);
}

void MainWindow::editHost() {
    // The editor shows the credentials, so it takes them from where they are kept.
    Result<Host> host =
        HostSecrets::withCredentials(m_hostTable->host(m_hostGrid->currentHostRow()));
    if (!host) {
        Dialogs::error(boxParent(), host.reason());
        return;
    }
    openHostEditor(host.value(), true);
}

// The editor's Save: the host stored, the window reloaded, the host selected.
void MainWindow::saveHost(const Host& host) {
    const QString notice = HostSecrets::save(host);
    if (!notice.isEmpty())
        Dialogs::error(boxParent(), notice);
    reloadFromStore();
    const int row = m_hostTable->rowOf(host.alias);
    if (row >= 0) {
        m_hostGrid->selectHostRow(row);
        m_hostEditor->showCertificate(m_hostTable->host(row));
        m_hostEditor->compareWith(m_hostTable->host(row));
    }
}

// The editor's "Trust new certificate": the key pinned while the host keeps the
// address it was met at.
void MainWindow::trustHostKey(const QString& alias, const QString& address, const QString& pin) {
    if (!HostRepository::savePin(alias, address, pin)) {
        Dialogs::error(boxParent(), QStringLiteral("The host was changed or removed meanwhile."));
        return;
    }
    CertificateChanges::forget(alias);
    reloadHosts();
}

// The hosts anew from the store, the same row selected, and the editor's view
// of the selected host brought up to date: a run may have pinned keys.
void MainWindow::reloadHosts() {
    const int selectedRow = m_hostGrid->currentHostRow();
    m_hostTable->load(HostRepository::load());
    m_hostGrid->selectHostRow(std::min(selectedRow, m_hostTable->rowCount() - 1));
    if (m_hostEditor && m_hostEditor->isVisible()) {
        const Host selected = m_hostTable->host(m_hostGrid->currentHostRow());
        if (foldName(selected.alias) == foldName(m_hostEditor->shownAlias()))
            m_hostEditor->showCertificate(selected);
        m_hostEditor->compareWith(selected);
    }
}

void MainWindow::deleteHost() {
    if (!Dialogs::confirm(this, QStringLiteral("Do you really want to delete this item?")))
        return;
    const int row = m_hostGrid->currentHostRow();
    HostSecrets::erase(m_hostTable->host(row).alias);
    m_hostTable->blankRow(row);
    reloadFromStore();
}

// The versions of the selected host's configuration, in a window of their own.
void MainWindow::showHistory() {
    const QString alias = m_hostTable->host(m_hostGrid->currentHostRow()).alias;
    if (alias.isEmpty())
        return;
    openHistory(alias);
}

HistoryWindow* MainWindow::openHistory(const QString& alias) {
    HistoryWindow* window = HistoryWindow::open(this, storePath, alias);
    connect(window, &HistoryWindow::restoreRequested, this, &MainWindow::restoreVersion,
            Qt::UniqueConnection);
    window->setRunsAvailable(!runInProgress() && !m_closeAccepted);
    return window;
}

void MainWindow::restoreVersion(const QString& alias, const HistoryVersion& version) {
    if (runInProgress() || m_closeAccepted)
        return;
    auto* history = qobject_cast<HistoryWindow*>(sender());
    QWidget* parent = history ? static_cast<QWidget*>(history) : boxParent();
    const std::optional<Host> host = HostRepository::find(alias);
    if (!host) {
        Dialogs::error(parent, QStringLiteral("No host is named %1 any more: its versions "
                                              "cannot go back to a device.")
                                   .arg(alias));
        return;
    }
    auto lock = std::make_unique<RunLock>();
    if (!lock->tryAcquire()) {
        Dialogs::error(parent, QStringLiteral("Another run is in progress."));
        return;
    }
    {
        QScopedValueRollback<bool> preparing(m_preparingRun, true);
        refreshRunStartControls();
        requireStoreFolder();
        publishRunSettings();
    }
    QPointer<QWidget> boxOwner(parent);
    auto question = [this, boxOwner](const RestoreRun::Preview& preview) {
        const QString text =
            QStringLiteral("Restore the version of %1 to the device of %2?\n\n%3.\n\nThe "
                           "device reboots by itself after the restore.")
                .arg(HistoryVersionModel::dateText(preview.version), preview.alias,
                     preview.changeText());
        return Dialogs::confirm(boxOwner ? boxOwner.data() : boxParent(), text);
    };
    m_runSink->setShowProgressInWindow(true);
    showRunControls(true);
    m_runs->startRestore(*host, version, std::move(lock), *m_runSettings, *m_runSink, question);
    refreshRunStartControls();
}

// ---------------------------------------------------------------------------
// Runs

bool MainWindow::runInProgress() const {
    return (m_runs && m_runs->isRunning()) || m_lockWait || m_preparingRun;
}

void MainWindow::backUp(RunTarget target) {
    startRun(RunKind::Backup, target);
}

void MainWindow::reboot(RunTarget target) {
    startRun(RunKind::Reboot, target);
}

void MainWindow::startRun(RunKind kind, RunTarget target) {
    if (runInProgress() || m_closeAccepted)
        return; // a second run is ignored, and none starts once the exit is agreed to
    // One run at a time for the user, the command line's included.
    auto lock = std::make_unique<RunLock>();
    if (!lock->tryAcquire()) {
        Dialogs::error(boxParent(), QStringLiteral("Another run is in progress."));
        return;
    }
    startRunHoldingLock(kind, target, std::move(lock));
}

// A run the user asked for and then confirmed: a run that started while the
// question was open (a scheduled one) refuses it aloud, not silently.
void MainWindow::startAnsweredRun(RunKind kind, RunTarget target) {
    if (runInProgress()) {
        Dialogs::error(boxParent(), QStringLiteral("Another run is in progress."));
        return;
    }
    startRun(kind, target);
}

void MainWindow::startRunHoldingLock(RunKind kind, RunTarget target, std::unique_ptr<RunLock> lock,
                                     bool scheduled) {
    // The store folder may be asked for first, in a box whose message loop
    // keeps the tick going: the run is in progress from here on.
    {
        QScopedValueRollback<bool> preparing(m_preparingRun, true);
        refreshRunStartControls();
        try {
            requireStoreFolder();
            publishRunSettings();
        } catch (...) {
            // A run that could not start leaves nothing pending behind it.
            m_rebootAfterBackup.reset();
            m_preparingRun = false;
            refreshRunStartControls();
            throw;
        }
    }
    const QList<Host> hosts =
        target == RunTarget::CurrentHost
            ? QList<Host>{DeviceRun::targeted(m_hostTable->host(m_hostGrid->currentHostRow()))}
            : DeviceRun::selected(kind, m_hostTable->rows());
    m_runSink->setShowProgressInWindow(!scheduled);
    showRunControls(true);
    m_runs->start(kind, hosts, m_settingsPage->hostsAtOnce(), std::move(lock), *m_runSettings,
                  *m_runSink);
    refreshRunStartControls();
}

void MainWindow::showRunControls(bool running) {
    m_statusText->setFixedWidth(running ? 408 : 546);
    m_progressText->setVisible(running && m_runSink->showsProgressInWindow());
    m_progressText->clear();
    m_cancelButton->setVisible(running);
    m_cancelRunAction->setVisible(running);
    if (!running)
        m_desktop->setToolTip(QStringLiteral("cfgvault"));
}

// The controls that start a run are usable exactly while one could start:
// nothing offers (or asks about) a run that would be ignored.
void MainWindow::refreshRunStartControls() {
    const bool canStart = !runInProgress() && !m_closeAccepted;
    m_backupButton->setEnabled(canStart);
    m_rebootButton->setEnabled(canStart);
    m_backupAllAction->setEnabled(canStart);
    m_rebootAllAction->setEnabled(canStart);
    if (m_hostEditor)
        m_hostEditor->setRunStartsAvailable(canStart);
    for (HistoryWindow* history : findChildren<HistoryWindow*>())
        history->setRunsAvailable(canStart);
}

// The window the program's boxes open over: the host editor while it is open
// (it is modal and stays on top, so a box behind it could not be reached),
// else the main window.
QWidget* MainWindow::boxParent() {
    if (m_hostEditor && m_hostEditor->isVisible())
        return m_hostEditor;
    return this;
}

void MainWindow::cancelRun() {
    if (!m_runs || !m_runs->isRunning())
        return;
    // A reboot due after a scheduled backup does not follow a cancelled one.
    m_rebootAfterBackup.reset();
    m_runs->cancel();
}

void MainWindow::onRunFinished(RunKind kind, const QString& error) {
    // The reboot due after a scheduled backup follows it only when the backup
    // ran to its normal end; a cancel or an exit has dropped it already.
    std::optional<ScheduledMinute> rebootDue = std::exchange(m_rebootAfterBackup, std::nullopt);
    showRunControls(false);
    refreshRunStartControls();
    reloadHosts();
    // The backup before a restore kept a version the open windows do not list yet.
    if (kind == RunKind::Restore) {
        for (HistoryWindow* history : findChildren<HistoryWindow*>())
            history->reload();
    }
    if (!error.isEmpty()) {
        // An error ends the tick's work too: a reboot due after it waits for its
        // next schedule.
        rebootDue.reset();
        reportError(boxParent(), error);
    } else {
        if (m_settingsPage->logging())
            reloadLogTable();
        if (m_runSink->notice())
            showNotice(*m_runSink->notice());
    }
    if (rebootDue && kind == RunKind::Backup && !m_closeAccepted)
        runScheduled(RunKind::Reboot, *rebootDue);
    if (m_activationPending && !runInProgress()) {
        m_activationPending = false;
        activate();
    }
}

void MainWindow::onBackupClicked() {
    // A run in progress starts no other.
    if (runInProgress())
        return;
    backUp(RunTarget::AllHosts);
}

void MainWindow::onRebootClicked() {
    if (runInProgress())
        return;
    if (Dialogs::confirm(this, QStringLiteral("Do you really want to reboot selected hosts?")))
        startAnsweredRun(RunKind::Reboot, RunTarget::AllHosts);
}

// ---------------------------------------------------------------------------
// Wiring

void MainWindow::connectHandlers() {
    auto guardedCall = [this](std::function<void()> handler) {
        return [this, handler] { guarded(this, handler); };
    };
    auto onClick = [&](QPushButton* button, std::function<void()> handler) {
        connect(button, &QPushButton::clicked, this, guardedCall(std::move(handler)));
    };
    auto onAction = [&](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, guardedCall(std::move(handler)));
    };

    onClick(m_clearLogButton, [this] { clearLog(); });
    onClick(m_closeButton, [this] { closeToTray(); });
    onClick(m_addButton, [this] { addHost(); });
    onClick(m_editButton, [this] { editHost(); });
    onClick(m_deleteButton, [this] { deleteHost(); });
    onClick(m_backupButton, [this] { onBackupClicked(); });
    onClick(m_rebootButton, [this] { onRebootClicked(); });
    onAction(m_backupAllAction, [this] { onBackupClicked(); });
    onAction(m_rebootAllAction, [this] { onRebootClicked(); });
    onAction(m_cancelRunAction, [this] { cancelRun(); });
    onClick(m_cancelButton, [this] { cancelRun(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, guardedCall([this] { cancelRun(); }));
    onAction(m_hideAction, [this] { hideWindow(); });
    onAction(m_restoreAction, [this] { restoreWindow(); });
    onAction(m_exitAction, [this] { requestExit(); });
    connect(m_pageTabs, &QTabBar::currentChanged, this,
            guardedCall([this] { onPageTabChanged(); }));
    connect(m_hostGrid, &HostGrid::enterPressed, this, guardedCall([this] { editHost(); }));
    connect(m_hostGrid, &HostGrid::doubleClicked, this, guardedCall([this] { editHost(); }));

    onClick(m_historyButton, [this] { showHistory(); });
    connectSettingsPage();
}

void MainWindow::connectSettingsPage() {
    auto onRequest = [this](void (SettingsPage::*request)(), std::function<void()> handler) {
        connect(m_settingsPage, request, this, [this, handler] { guarded(this, handler); });
    };
    onRequest(&SettingsPage::browseRequested, [this] { browseStoreFolder(); });
    onRequest(&SettingsPage::exportRequested, [this] { exportSettings(); });
    onRequest(&SettingsPage::importRequested, [this] { importSettings(); });
    onRequest(&SettingsPage::runSettingsChanged, [this] { publishRunSettings(); });
    // A schedule's time changed: the next tick may be due sooner.
    connect(m_settingsPage, &SettingsPage::scheduleTimeChanged, this, [this] {
        if (m_scheduleTimer)
            armTimer();
    });
    // The scheduler learns of every change of a schedule the moment it happens.
    onRequest(&SettingsPage::scheduleChanged, [this] { noteScheduleChange(); });
}

} // namespace cfgvault

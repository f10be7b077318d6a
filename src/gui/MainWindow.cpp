#include "gui/MainWindow.h"

#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "gui/HistoryWindow.h"
#include "gui/HostEditorDialog.h"
#include "gui/HostGrid.h"
#include "gui/HostTableModel.h"
#include "gui/ScheduledLockWait.h"
#include "gui/WindowRunSettings.h"
#include "gui/WindowRunSink.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "model/HostFieldRules.h"
#include "model/HostRepository.h"
#include "model/ProxySetting.h"
#include "model/SettingChange.h"
#include "model/SettingsRepository.h"
#include "platform/RunLock.h"
#include "platform/SingleInstance.h"
#include "resources/TlsProvisioning.h"
#include "runs/CertificateChanges.h"
#include "runs/DeviceRun.h"
#include "runs/RunController.h"
#include "store/StoreText.h"
#include "store/WholeNumber.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QShortcut>
#include <QSignalBlocker>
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

const QString kEveryDay = QStringLiteral("Every day");
const QString kExitQuestion = QStringLiteral("Do you really want to exit cfgvault?");

// How long the exit waits for a run it has cancelled.
constexpr std::chrono::milliseconds ExitWaitForRun{2000};

bool convertsToOne(const QString& text) {
    return StrToInt(text) == 1;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), m_runSettings(std::make_unique<WindowRunSettings>()),
      m_runSink(std::make_unique<WindowRunSink>(*this)) {
    initResources();
    buildWindow();
    setWindowIcon(QIcon(QStringLiteral(":/icons/cfgvault.svg")));
    showPage(0);
    connectHandlers();
    createWindow();
}

MainWindow::~MainWindow() {
    // The run goes first: its events must not reach a window half gone.
    delete runs;
    runs = nullptr;
    removeTrayIcon();
}

// ---------------------------------------------------------------------------
// Start-up, activation and shutdown

void MainWindow::createWindow() {
    ProvisionTlsLibraries();
    // The single-instance guard comes first among the things a user could see.
    m_passedGuard = SingleInstance::acquire(SingleInstance::defaultFolder());
    if (!m_passedGuard)
        return;
    runs = new RunController(this);
    connect(runs, &RunController::finished, this, [this](RunKind kind, const QString& error) {
        guarded(this, [&] { onRunFinished(kind, error); });
    });
    addTrayIcon();
    hideAction->setEnabled(true);
    restoreAction->setEnabled(false);
    hostEditor = new HostEditorDialog(this);
    connect(hostEditor, &HostEditorDialog::saveRequested, this,
            [this](const Host& host) { guarded(hostEditor, [&] { saveHost(host); }); });
    connect(hostEditor, &HostEditorDialog::backupRequested, this,
            [this] { guarded(hostEditor, [this] { backUp(RunTarget::CurrentHost); }); });
    connect(hostEditor, &HostEditorDialog::rebootRequested, this, [this] {
        guarded(hostEditor, [this] { startAnsweredRun(RunKind::Reboot, RunTarget::CurrentHost); });
    });
    connect(hostEditor, &HostEditorDialog::trustRequested, this,
            [this](const QString& alias, const QString& address, const QString& pin) {
                guarded(hostEditor, [&] { trustHostKey(alias, address, pin); });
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
        const bool ok = Dialogs::instance().message(this, kExitQuestion, QStringLiteral("Confirm"),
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
            Dialogs::instance().message(this, kExitQuestion, QStringLiteral("Confirm"),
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
    if (runs) {
        runs->cancel();
        runs->waitForEnd(ExitWaitForRun);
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
    if (watched == pageTabs) {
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
    hoveredTab = pageTabs->tabAt(position);
}

void MainWindow::onPageTabChanged() {
    // A click shows the page of the tab under the pointer, which is the tab just
    // selected; a change by keyboard shows the selected tab's page.
    const int page = m_tabChangeByMouse ? hoveredTab : pageTabs->currentIndex();
    m_tabChangeByMouse = false;
    showPage(page);
}

void MainWindow::showPage(int page) {
    if (page < 0 || page > 2)
        return;
    m_shownPage = page;
    for (QWidget* w : std::initializer_list<QWidget*>{addButton, editButton, deleteButton,
                                                      historyButton, hostsGroup})
        w->setVisible(page == 0);
    for (QWidget* w :
         std::initializer_list<QWidget*>{saveSettingsButton, loadSettingsButton, settingsGroup,
                                         storeFolderGroup, retriesGroup, backupScheduleGroup})
        w->setVisible(page == 1);
    for (QWidget* w : std::initializer_list<QWidget*>{attemptDeadlineLabel, attemptDeadlineCombo})
        w->setVisible(page == 1);
    clearLogButton->setVisible(page == 2);
    logGroup->setVisible(page == 2);
    if (page == 0)
        hostGrid->setFocus();
    else if (page == 2)
        logView->setFocus();
}

// ---------------------------------------------------------------------------
// Loading the store into the window

void MainWindow::setCheckedFromProgram(QCheckBox* box, bool checked) {
    if (box->isChecked() == checked)
        return;
    {
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    noteScheduleChange();
    if (const auto handler = m_checkHandlers.value(box))
        handler();
}

void MainWindow::reloadFromStore() {
    storePath = QDir::currentPath();
    const int selectedRow = hostGrid->currentHostRow();

    // The boxes' handlers still do what is not a write of the store: enabled
    // states, the silent flags, the autostart entry of a stored "Start".
    QScopedValueRollback<bool> loading(m_loadingStore, true); // also when a value ends the load

    // Applied value by value in the loader's order: a value that is no number
    // ends the load there, with what came before it shown.
    const Settings stored = SettingsRepository::load();
    backupHourCombo->setEditText(stored.backup.hours);
    backupMinuteCombo->setEditText(stored.backup.minutes);
    rebootHourCombo->setEditText(stored.reboot.hours);
    rebootMinuteCombo->setEditText(stored.reboot.minutes);
    for (size_t d = 0; d < 7; ++d) {
        if (convertsToOne(stored.backup.days[d]))
            setCheckedFromProgram(backupDayChecks[d], true);
    }
    for (size_t d = 0; d < 7; ++d) {
        if (convertsToOne(stored.reboot.days[d]))
            setCheckedFromProgram(rebootDayChecks[d], true);
    }
    loadSchedule(backupSchedule(), stored.backup);
    loadSchedule(rebootSchedule(), stored.reboot);
    if (convertsToOne(stored.logging))
        setCheckedFromProgram(loggingCheck, true);
    if (convertsToOne(stored.startWithSession))
        setCheckedFromProgram(startWithSessionCheck, true);
    if (convertsToOne(stored.startMinimized))
        setCheckedFromProgram(startMinimizedCheck, true);
    backupRetriesCombo->setEditText(stored.backupRetries);
    rebootRetriesCombo->setEditText(stored.rebootRetries);
    hostsAtOnceCombo->setEditText(stored.hostsAtOnce);
    if (convertsToOne(stored.history) != keepHistoryCheck->isChecked())
        setCheckedFromProgram(keepHistoryCheck, convertsToOne(stored.history));
    keepDaysCombo->setEditText(stored.keepDays);
    attemptDeadlineCombo->setEditText(stored.attemptDeadline);
    proxyEdit->setText(ProxySetting::shown(stored.proxy));
    storePath = stored.storePath;
    showStorePath();
    m_loadingStore = false;

    hostTable->load(HostRepository::load());

    hostGrid->selectHostRow(std::min(selectedRow, hostTable->rowCount() - 1));
    publishRunSettings();
    reloadLogTable();
}

void MainWindow::loadSchedule(const ScheduleGroup& group, const ScheduleSettings& stored) {
    // The day mode comes before the enable box: the box's handler enables the
    // weekday boxes by the day mode's text.
    group.dayMode->setEditText(stored.dayMode);
    if (convertsToOne(stored.scheduling)) {
        setCheckedFromProgram(group.enable, true);
        group.silentFlag = true;
    } else {
        // The loader only ever disables here; enabling is the enable box's.
        setScheduleControlsEnabled(group, false);
        group.silentFlag = false;
    }
}

void MainWindow::showStorePath() {
    // The path itself is this platform's short form; a long one is elided in the
    // middle, the whole path stays in the tooltip.
    storeFolderLabel->setText(storeFolderLabel->fontMetrics().elidedText(
        storePath, Qt::ElideMiddle, storeFolderLabel->width() - 4));
    storeFolderLabel->setToolTip(storePath);
    storeFolderLabel->setAccessibleName(storePath);
}

// What a run on the worker thread reads of the settings page.
void MainWindow::publishRunSettings() {
    const SettingRule& keepDays = settingRuleStoring(SettingNames::KeepDays);
    m_runSettings->publish({backupRetriesCombo->currentText(), rebootRetriesCombo->currentText(),
                            loggingCheck->isChecked(), storePath, keepHistoryCheck->isChecked(),
                            int(keepDays.usableNumber(keepDaysCombo->currentText()))});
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
        writeSetting(SettingNames::StorePath, storePath);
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
    logTable->reload(LogFilePath(storePath));
}

void MainWindow::clearLog() {
    requireStoreFolder();
    QFile::remove(LogFilePath(storePath));
    logTable->clear();
    reloadLogTable();
}

// ---------------------------------------------------------------------------
// Settings page

void MainWindow::writeSetting(const QString& name, const QString& text) {
    applyChange(SettingChange::ofStored(name, text));
}

void MainWindow::writeFlag(const QString& name, QCheckBox* box) {
    applyChange(SettingChange::ofFlag(name, box->isChecked()));
}

// Through the same core call as "cfgvault set". A load shows what the store
// holds and writes nothing back; the setting's effect still happens.
void MainWindow::applyChange(const SettingChange& change) {
    if (m_loadingStore)
        change.applyEffect();
    else
        change.apply();
}

MainWindow::ScheduleGroup MainWindow::backupSchedule() {
    return {backupScheduleCheck, backupDaysCombo,      backupHourCombo,
            backupMinuteCombo,   backupHourLabel,      backupMinuteLabel,
            backupDayChecks,     m_silentBackupErrors, SettingNames::BackupPrefix};
}

MainWindow::ScheduleGroup MainWindow::rebootSchedule() {
    return {rebootScheduleCheck, rebootDaysCombo,      rebootHourCombo,
            rebootMinuteCombo,   rebootHourLabel,      rebootMinuteLabel,
            rebootDayChecks,     m_silentRebootErrors, SettingNames::RebootPrefix};
}

void MainWindow::setScheduleControlsEnabled(const ScheduleGroup& group, bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{group.dayMode, group.hours, group.minutes,
                                                      group.hoursLabel, group.minutesLabel})
        w->setEnabled(enabled);
    // The weekday boxes count only when the day mode is not "Every day".
    const bool selectedDays = enabled && group.dayMode->currentText() != kEveryDay;
    for (QCheckBox* day : group.days)
        day->setEnabled(selectedDays);
}

void MainWindow::applyDayMode(const ScheduleGroup& group) {
    setScheduleControlsEnabled(group, true);
    writeSetting(group.prefix + SettingNames::DayMode, group.dayMode->currentText());
}

void MainWindow::applyScheduleEnabled(const ScheduleGroup& group) {
    const bool enabled = group.enable->isChecked();
    group.silentFlag = enabled;
    setScheduleControlsEnabled(group, enabled);
    writeFlag(group.prefix + SettingNames::Scheduling, group.enable);
}

// Written on every change, as the page's other settings, while the text is an
// allowed value: a typo never sends a run nowhere. The field shows no password:
// one the store holds for the same user stays.
void MainWindow::onProxyEdited() {
    const QString stored = SettingsRepository::read(SettingNames::Proxy);
    const QString typed = ProxySetting::withStoredPassword(proxyEdit->text(), stored);
    if (ProxySetting::parse(typed) && typed != stored)
        writeSetting(SettingNames::Proxy, typed);
}

void MainWindow::onRetriesEdited() {
    // Either box writes both values.
    writeSetting(SettingNames::BackupRetries, backupRetriesCombo->currentText());
    writeSetting(SettingNames::RebootRetries, rebootRetriesCombo->currentText());
}

// ---------------------------------------------------------------------------
// Window visibility (the tray and the scheduler are in MainWindowTray.cpp)

void MainWindow::closeToTray() {
    // "Close" hides through the menu item, which acts only while it is enabled.
    hideAction->trigger();
}

// ---------------------------------------------------------------------------
// Host list commands

void MainWindow::openHostEditor(const Host& host, bool editing) {
    hostEditor->open(host, editing, hostTable->host(hostGrid->currentHostRow()));
}

void MainWindow::addHost() {
    openHostEditor(newHost(), false);
}

void MainWindow::editHost() {
    openHostEditor(hostTable->host(hostGrid->currentHostRow()), true);
}

// The editor's Save: the host stored, the window reloaded, the host selected.
void MainWindow::saveHost(const Host& host) {
    HostRepository::saveEdited(host);
    reloadFromStore();
    const int row = hostTable->rowOf(host.alias);
    if (row >= 0) {
        hostGrid->selectHostRow(row);
        hostEditor->showCertificate(hostTable->host(row));
        hostEditor->compareWith(hostTable->host(row));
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
    const int selectedRow = hostGrid->currentHostRow();
    hostTable->load(HostRepository::load());
    hostGrid->selectHostRow(std::min(selectedRow, hostTable->rowCount() - 1));
    if (hostEditor && hostEditor->isVisible()) {
        const Host selected = hostTable->host(hostGrid->currentHostRow());
        if (foldName(selected.alias) == foldName(hostEditor->aliasEdit->text()))
            hostEditor->showCertificate(selected);
        hostEditor->compareWith(selected);
    }
}

void MainWindow::deleteHost() {
    if (!Dialogs::confirm(this, QStringLiteral("Do you really want to delete this item?")))
        return;
    const int row = hostGrid->currentHostRow();
    HostRepository::erase(hostTable->host(row).alias);
    hostTable->blankRow(row);
    reloadFromStore();
}

// The versions of the selected host's configuration, in a window of their own.
void MainWindow::showHistory() {
    const QString alias = hostTable->host(hostGrid->currentHostRow()).alias;
    if (alias.isEmpty())
        return;
    HistoryWindow::open(this, storePath, alias);
}

// ---------------------------------------------------------------------------
// Runs

bool MainWindow::runInProgress() const {
    return (runs && runs->isRunning()) || m_lockWait || m_preparingRun;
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
            ? QList<Host>{DeviceRun::targeted(hostTable->host(hostGrid->currentHostRow()))}
            : DeviceRun::selected(kind, hostTable->rows());
    m_runSink->setShowProgressInWindow(!scheduled);
    showRunControls(true);
    runs->start(kind, hosts, hostsAtOnce(), std::move(lock), *m_runSettings, *m_runSink);
    refreshRunStartControls();
}

// "Hosts at once": a number of its range; anything else works on one host at a
// time.
int MainWindow::hostsAtOnce() const {
    return int(settingRuleStoring(SettingNames::HostsAtOnce)
                   .usableNumber(hostsAtOnceCombo->currentText()));
}

void MainWindow::showRunControls(bool running) {
    statusText->setFixedWidth(running ? 408 : 546);
    progressText->setVisible(running && m_runSink->showsProgressInWindow());
    progressText->clear();
    cancelButton->setVisible(running);
    cancelRunAction->setVisible(running);
    if (!running && trayIcon)
        trayIcon->setToolTip(QStringLiteral("cfgvault"));
}

// The controls that start a run are usable exactly while one could start:
// nothing offers (or asks about) a run that would be ignored.
void MainWindow::refreshRunStartControls() {
    const bool canStart = !runInProgress() && !m_closeAccepted;
    backupButton->setEnabled(canStart);
    rebootButton->setEnabled(canStart);
    backupAllAction->setEnabled(canStart);
    rebootAllAction->setEnabled(canStart);
    if (hostEditor)
        hostEditor->setRunStartsAvailable(canStart);
}

// The window the program's boxes open over: the host editor while it is open
// (it is modal and stays on top, so a box behind it could not be reached),
// else the main window.
QWidget* MainWindow::boxParent() {
    if (hostEditor && hostEditor->isVisible())
        return hostEditor;
    return this;
}

void MainWindow::cancelRun() {
    if (!runs || !runs->isRunning())
        return;
    // A reboot due after a scheduled backup does not follow a cancelled one.
    m_rebootAfterBackup.reset();
    runs->cancel();
}

void MainWindow::onRunFinished(RunKind kind, const QString& error) {
    // The reboot due after a scheduled backup follows it only when the backup
    // ran to its normal end; a cancel or an exit has dropped it already.
    std::optional<ScheduledMinute> rebootDue = std::exchange(m_rebootAfterBackup, std::nullopt);
    showRunControls(false);
    refreshRunStartControls();
    reloadHosts();
    if (!error.isEmpty()) {
        // An error ends the tick's work too: a reboot due after it waits for its
        // next schedule.
        rebootDue.reset();
        reportError(boxParent(), error);
    } else {
        if (loggingCheck->isChecked())
            reloadLogTable();
        notifyIfSilentFailure(kind == RunKind::Backup, m_runSink->failedAliases(),
                              m_runSink->errorBoxShown());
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
    auto onToggle = [&](QCheckBox* box, std::function<void()> handler) {
        m_checkHandlers.insert(box, handler);
        connect(box, &QCheckBox::toggled, this, guardedCall(std::move(handler)));
    };
    // A combo box's handler runs on the user's action only: picking an item or
    // editing the text, once per change.
    auto onUserChange = [&](QComboBox* box, std::function<void()> handler) {
        const auto run = guardedCall(std::move(handler));
        connect(box, &QComboBox::textActivated, this, run);
        connect(box->lineEdit(), &QLineEdit::textEdited, this, run);
    };

    onClick(browseButton, [this] { browseStoreFolder(); });
    onClick(clearLogButton, [this] { clearLog(); });
    onClick(closeButton, [this] { closeToTray(); });
    onClick(addButton, [this] { addHost(); });
    onClick(editButton, [this] { editHost(); });
    onClick(deleteButton, [this] { deleteHost(); });
    onClick(backupButton, [this] { onBackupClicked(); });
    onClick(saveSettingsButton, [this] { exportSettings(); });
    onClick(loadSettingsButton, [this] { importSettings(); });
    onClick(rebootButton, [this] { onRebootClicked(); });
    onAction(backupAllAction, [this] { onBackupClicked(); });
    onAction(rebootAllAction, [this] { onRebootClicked(); });
    onAction(cancelRunAction, [this] { cancelRun(); });
    onClick(cancelButton, [this] { cancelRun(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, guardedCall([this] { cancelRun(); }));
    onAction(hideAction, [this] { hideWindow(); });
    onAction(restoreAction, [this] { restoreWindow(); });
    onAction(exitAction, [this] { requestExit(); });
    connect(pageTabs, &QTabBar::currentChanged, this, guardedCall([this] { onPageTabChanged(); }));
    connect(hostGrid, &HostGrid::enterPressed, this, guardedCall([this] { editHost(); }));
    connect(hostGrid, &HostGrid::doubleClicked, this, guardedCall([this] { editHost(); }));

    onToggle(backupScheduleCheck, [this] { applyScheduleEnabled(backupSchedule()); });
    onToggle(rebootScheduleCheck, [this] { applyScheduleEnabled(rebootSchedule()); });
    for (size_t d = 0; d < 7; ++d) {
        const QString day = SettingNames::Days[d];
        onToggle(backupDayChecks[d], [this, d, day] {
            writeFlag(SettingNames::BackupPrefix + day, backupDayChecks[d]);
        });
        onToggle(rebootDayChecks[d], [this, d, day] {
            writeFlag(SettingNames::RebootPrefix + day, rebootDayChecks[d]);
        });
    }
    onToggle(loggingCheck, [this] {
        writeFlag(SettingNames::Logging, loggingCheck);
        publishRunSettings();
    });
    onToggle(startWithSessionCheck,
             [this] { writeFlag(SettingNames::StartWithSession, startWithSessionCheck); });
    onToggle(startMinimizedCheck,
             [this] { writeFlag(SettingNames::StartMinimized, startMinimizedCheck); });
    onToggle(keepHistoryCheck, [this] {
        writeFlag(SettingNames::History, keepHistoryCheck);
        publishRunSettings();
    });
    onUserChange(keepDaysCombo, [this] {
        writeSetting(SettingNames::KeepDays, keepDaysCombo->currentText());
        publishRunSettings();
    });
    onClick(historyButton, [this] { showHistory(); });
    onUserChange(backupRetriesCombo, [this] {
        onRetriesEdited();
        publishRunSettings();
    });
    onUserChange(rebootRetriesCombo, [this] {
        onRetriesEdited();
        publishRunSettings();
    });
    onUserChange(hostsAtOnceCombo, [this] {
        writeSetting(SettingNames::HostsAtOnce, hostsAtOnceCombo->currentText());
    });
    // Runs read it from the store as they start.
    onUserChange(attemptDeadlineCombo, [this] {
        writeSetting(SettingNames::AttemptDeadline, attemptDeadlineCombo->currentText());
    });
    connect(proxyEdit, &QLineEdit::textEdited, this, guardedCall([this] { onProxyEdited(); }));
    onUserChange(backupDaysCombo, [this] { applyDayMode(backupSchedule()); });
    onUserChange(rebootDaysCombo, [this] { applyDayMode(rebootSchedule()); });
    const std::pair<QComboBox*, QString> timeBoxes[] = {
        {backupHourCombo, SettingNames::BackupPrefix + SettingNames::Hours},
        {backupMinuteCombo, SettingNames::BackupPrefix + SettingNames::Minutes},
        {rebootHourCombo, SettingNames::RebootPrefix + SettingNames::Hours},
        {rebootMinuteCombo, SettingNames::RebootPrefix + SettingNames::Minutes},
    };
    for (const auto& [box, name] : timeBoxes) {
        onUserChange(box,
                     [this, box = box, name = name] { writeSetting(name, box->currentText()); });
        // A schedule's time changed: the next tick may be due sooner.
        connect(box, &QComboBox::editTextChanged, this, [this] {
            if (scheduleTimer)
                armTimer();
        });
    }
    for (QCheckBox* box : {backupScheduleCheck, rebootScheduleCheck})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (scheduleTimer)
                armTimer();
        });
    // The scheduler learns of every change of a schedule the moment it happens.
    const auto scheduleChanged = guardedCall([this] { noteScheduleChange(); });
    for (QComboBox* box : {backupDaysCombo, backupHourCombo, backupMinuteCombo, rebootDaysCombo,
                           rebootHourCombo, rebootMinuteCombo})
        connect(box, &QComboBox::editTextChanged, this, scheduleChanged);
    for (QCheckBox* box : {backupScheduleCheck, rebootScheduleCheck})
        connect(box, &QCheckBox::toggled, this, scheduleChanged);
    for (const auto* days : {&backupDayChecks, &rebootDayChecks}) {
        for (QCheckBox* day : *days)
            connect(day, &QCheckBox::toggled, this, scheduleChanged);
    }
}

} // namespace cfgvault

#include "gui/TForm1.h"

#include "gui/MainWindowRunFront.h"
#include "gui/ScheduledLockWait.h"
#include "gui/StringGrid.h"
#include "runs/DeviceRun.h"
#include "runs/RunIdle.h"
#include "gui/TForm2.h"
#include "log/ActivityLog.h"
#include "log/LogTableModel.h"
#include "platform/Autostart.h"
#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "platform/RunLock.h"
#include "platform/SingleInstance.h"
#include "resources/TlsProvisioning.h"
#include "store/CredentialTransform.h"
#include "store/KeyPaths.h"
#include "store/SettingsStore.h"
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
#include <QScopeGuard>
#include <QSessionManager>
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
const char* const kDownloadDayValues[] = {"DMonday", "DTuesday",  "DWednesday", "DThursday",
                                          "DFriday", "DSaturday", "DSunday"};
const char* const kRebootDayValues[] = {"RMonday", "RTuesday",  "RWednesday", "RThursday",
                                        "RFriday", "RSaturday", "RSunday"};

bool convertsToOne(const QString& text) {
    return StrToInt(text) == 1;
}

QString flagText(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    initResources();
    buildWindow();
    setWindowIcon(QIcon(QStringLiteral(":/icons/cfgvault.svg")));
    showPage(0);
    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

// ---------------------------------------------------------------------------
// Start-up, activation and shutdown

void TForm1::FormCreate() {
    ProvisionTlsLibraries();
    // The single-instance guard comes first among the things a user could see.
    m_passedGuard = SingleInstance::acquire(SingleInstance::defaultFolder());
    if (!m_passedGuard)
        return;
    setRunIdle(1);
    AddTrayIcon();
    HideItem1->setEnabled(true);
    RestoreItem1->setEnabled(false);
    Form2 = new TForm2(this);
    guarded(this, [&] {
        SettingsStore store(SysKeyPath);
        const QString minimized =
            store.ReadString(QString(), QStringLiteral("Minimized"), QStringLiteral("0"));
        store.release();
        if (convertsToOne(minimized)) {
            WindowShown = 0;
            StartHiddenPending = 1;
        } else {
            WindowShown = 1;
        }
    });
    armTimer();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TForm1::onFocusWindowChanged);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // The desktop session is ending: the same question as any close request.
        if (!manager.allowsInteraction())
            return;
        const bool ok = Dialogs::instance().message(
                            this, QStringLiteral("Do you really want to exit cfgvault?"),
                            QStringLiteral("Confirm"), Dialogs::Buttons::OkCancel,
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

void TForm1::FormDestroy() {
    RemoveTrayIcon();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_activatedOnce) {
        // The first showing activates the window; do not depend on the window
        // manager granting the focus for the store to be loaded.
        m_activatedOnce = true;
        QTimer::singleShot(0, this, [this] { guarded(this, [this] { FormActivate(); }); });
    }
}

void TForm1::onFocusWindowChanged(QWindow* window) {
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
    if (RunIdle() == 0) {
        // A dialog closed inside a run: reload once the run is over.
        m_activationPending = true;
        return;
    }
    guarded(this, [this] { FormActivate(); });
}

void TForm1::FormActivate() {
    if (StartHiddenPending == 1) {
        StartHiddenPending = 0;
        HideItem1Click();
    }
    Button2Click();
    StringGrid1->setCells(0, 0, QStringLiteral("Device Name / Alias"));
    StringGrid1->setCells(1, 0, QStringLiteral("IP Address / DNS Name"));
    StringGrid1->setCells(2, 0, QStringLiteral("Status"));
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!m_closeAccepted) {
        const auto answer = Dialogs::instance().message(
            this, QStringLiteral("Do you really want to exit cfgvault?"), QStringLiteral("Confirm"),
            Dialogs::Buttons::OkCancel, Dialogs::Icon::Question);
        if (answer != Dialogs::Answer::Ok) {
            event->ignore();
            return;
        }
        m_closeAccepted = true;
    }
    event->accept();
    FormDestroy();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TForm1::FileExitItem1Click() {
    close();
}

// ---------------------------------------------------------------------------
// Pages

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TabControl1Tabs) {
        if (event->type() == QEvent::MouseMove) {
            TabControl1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress) {
            TabControl1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            m_tabChangeByMouse = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A press that changed no tab leaves the next change to the keyboard.
            m_tabChangeByMouse = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::TabControl1MouseMove(const QPoint& position) {
    HoveredTab = TabControl1Tabs->tabAt(position);
}

void TForm1::TabControl1Change() {
    // A click shows the page of the tab under the pointer, which is the tab just
    // selected; a change by keyboard shows the selected tab's page.
    const int page = m_tabChangeByMouse ? HoveredTab : TabControl1Tabs->currentIndex();
    m_tabChangeByMouse = false;
    showPage(page);
}

void TForm1::showPage(int page) {
    if (page < 0 || page > 2)
        return;
    m_shownPage = page;
    for (QWidget* w : {static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn4),
                       static_cast<QWidget*>(BitBtn2), static_cast<QWidget*>(GroupBox1)})
        w->setVisible(page == 0);
    for (QWidget* w : {static_cast<QWidget*>(BitBtn8), static_cast<QWidget*>(BitBtn9),
                       static_cast<QWidget*>(GroupBox4), static_cast<QWidget*>(GroupBox2),
                       static_cast<QWidget*>(GroupBox3), static_cast<QWidget*>(GroupBox5)})
        w->setVisible(page == 1);
    BitBtn7->setVisible(page == 2);
    GroupBox9->setVisible(page == 2);
    if (page == 0)
        StringGrid1->setFocus();
    else if (page == 2)
        StringGrid2->setFocus();
}

// ---------------------------------------------------------------------------
// Loading the store into the window

void TForm1::setCheckedFromProgram(QCheckBox* box, bool checked) {
    if (box->isChecked() == checked)
        return;
    {
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    if (const auto handler = m_checkHandlers.value(box))
        (this->*handler)();
}

void TForm1::Button2Click() {
    QStringList hostNames;
    StorePath = QDir::currentPath();
    const int selectedRow = StringGrid1->Row();

    SettingsStore sys(SysKeyPath);
    auto read = [&](const char* ident, const char* defaultText) {
        return sys.ReadString(QString(), QString::fromLatin1(ident),
                              QString::fromLatin1(defaultText));
    };
    ComboBox3->setEditText(read("DHours", "00"));
    ComboBox4->setEditText(read("DMinutes", "00"));
    ComboBox7->setEditText(read("RHours", "00"));
    ComboBox8->setEditText(read("RMinutes", "00"));
    for (int d = 0; d < 7; ++d) {
        if (convertsToOne(read(kDownloadDayValues[d], "0")))
            setCheckedFromProgram(DownloadDays[size_t(d)], true);
    }
    for (int d = 0; d < 7; ++d) {
        if (convertsToOne(read(kRebootDayValues[d], "0")))
            setCheckedFromProgram(RebootDays[size_t(d)], true);
    }
    loadSchedule(downloadGroup(), sys);
    loadSchedule(rebootGroup(), sys);
    if (convertsToOne(read("Logging", "0")))
        setCheckedFromProgram(CheckBox9, true);
    if (convertsToOne(read("Start", "0")))
        setCheckedFromProgram(CheckBox10, true);
    if (convertsToOne(read("Minimized", "0")))
        setCheckedFromProgram(CheckBox11, true);
    ComboBox1->setEditText(read("DTries", "2"));
    ComboBox5->setEditText(read("RTries", "2"));
    StorePath = sys.ReadString(QString(), QStringLiteral("Path"), StorePath);
    sys.release();
    showStorePath();

    loadHosts();

    if (selectedRow < StringGrid1->RowCount())
        StringGrid1->setRow(selectedRow);
    else
        StringGrid1->setRow(StringGrid1->RowCount() - 1);
    Button1Click();
}

void TForm1::loadSchedule(const ScheduleGroup& group, SettingsStore& store) {
    // The day mode comes before the enable box: the box's handler enables the
    // weekday boxes by the day mode's text.
    group.dayMode->setEditText(
        store.ReadString(QString(), group.prefix + QStringLiteral("SchedMenu"), kEveryDay));
    const QString scheduling = store.ReadString(
        QString(), group.prefix + QStringLiteral("Scheduling"), QStringLiteral("0"));
    if (convertsToOne(scheduling)) {
        setCheckedFromProgram(group.enable, true);
        group.silentFlag = 1;
    } else {
        // The loader only ever disables here; enabling is the enable box's.
        setScheduleControlsEnabled(group, false);
        group.silentFlag = 0;
    }
}

void TForm1::loadHosts() {
    SettingsStore hosts(HostsKeyPath);
    if (!hosts.HasSections())
        return; // the grid stays exactly as it was
    const QStringList names = hosts.SectionNames();
    StringGrid1->setUpdatesEnabled(false);
    const auto restoreUpdates = qScopeGuard([this] { StringGrid1->setUpdatesEnabled(true); });
    for (int i = 1; i <= names.size(); ++i) {
        const QString& alias = names[i - 1];
        auto value = [&](const char* ident) {
            return hosts.ReadString(alias, QString::fromLatin1(ident), QString());
        };
        const QString host = value("Host");
        const QString status = value("Status");
        const QString user = CredentialTransform(value("User"), 0);
        const QString pass = CredentialTransform(value("Pass"), 0);
        const QString https = value("Https");
        const QString reboot = value("Reboot");
        const QString cells[] = {alias, host, status, user, pass, https, reboot};
        for (int c = 0; c < 7; ++c)
            StringGrid1->setCells(c, i, cells[c]);
        StringGrid1->setRowCount(i + 1);
    }
}

void TForm1::showStorePath() {
    // The path itself is this platform's short form; a long one is elided in the
    // middle, the whole path stays in the tooltip.
    Label1->setText(
        Label1->fontMetrics().elidedText(StorePath, Qt::ElideMiddle, Label1->width() - 4));
    Label1->setToolTip(StorePath);
    Label1->setAccessibleName(StorePath);
}

// ---------------------------------------------------------------------------
// Store folder

void TForm1::Button3Click() {
    if (QFileInfo(StorePath).isDir())
        return;
    do {
        RestoreItem1Click();
        Dialogs::error(this, QStringLiteral("Path '") + StorePath +
                                 QStringLiteral("' not found, please set path! "));
    } while (!ChangeStorePath());
}

void TForm1::BitBtn5Click() {
    ChangeStorePath();
    Button1Click();
}

bool TForm1::ChangeStorePath() {
    const QString previous = StorePath;
    if (!BrowseStorePath())
        return false;
    if (StorePath != previous)
        writeSetting(QStringLiteral("Path"), StorePath);
    return true;
}

bool TForm1::BrowseStorePath() {
    const auto folder = Dialogs::instance().chooseFolder(
        this, QStringLiteral("Please specify a directory"), StorePath);
    if (!folder)
        return false;
    StorePath = QDir::cleanPath(QFileInfo(*folder).absoluteFilePath());
    showStorePath();
    return true;
}

// ---------------------------------------------------------------------------
// Activity log

void TForm1::Button1Click() {
    Button3Click();
    LogTable->reload(LogFilePath(StorePath));
}

void TForm1::BitBtn7Click() {
    Button3Click();
    QFile::remove(LogFilePath(StorePath));
    LogTable->clear();
    Button1Click();
}

// ---------------------------------------------------------------------------
// Settings page

void TForm1::writeSetting(const QString& ident, const QString& text) {
    SettingsStore store(SysKeyPath);
    store.WriteString(QString(), ident, text);
    store.release();
}

void TForm1::writeFlag(const QString& ident, QCheckBox* box) {
    writeSetting(ident, flagText(box));
}

TForm1::ScheduleGroup TForm1::downloadGroup() {
    return {CheckBox1, ComboBox2,    ComboBox3,          ComboBox4,          Label3,
            Label4,    DownloadDays, SilentBackupErrors, QStringLiteral("D")};
}

TForm1::ScheduleGroup TForm1::rebootGroup() {
    return {CheckBox12, ComboBox6,  ComboBox7,          ComboBox8,          Label7,
            Label8,     RebootDays, SilentRebootErrors, QStringLiteral("R")};
}

void TForm1::setScheduleControlsEnabled(const ScheduleGroup& group, bool enabled) {
    for (QWidget* w :
         {static_cast<QWidget*>(group.dayMode), static_cast<QWidget*>(group.hours),
          static_cast<QWidget*>(group.minutes), static_cast<QWidget*>(group.hoursLabel),
          static_cast<QWidget*>(group.minutesLabel)})
        w->setEnabled(enabled);
    // The weekday boxes count only when the day mode is not "Every day".
    const bool selectedDays = enabled && group.dayMode->currentText() != kEveryDay;
    for (QCheckBox* day : group.days)
        day->setEnabled(selectedDays);
}

void TForm1::applyDayMode(const ScheduleGroup& group) {
    setScheduleControlsEnabled(group, true);
    writeSetting(group.prefix + QStringLiteral("SchedMenu"), group.dayMode->currentText());
}

void TForm1::applyScheduleEnabled(const ScheduleGroup& group) {
    const bool enabled = group.enable->isChecked();
    group.silentFlag = enabled ? 1 : 0;
    setScheduleControlsEnabled(group, enabled);
    writeFlag(group.prefix + QStringLiteral("Scheduling"), group.enable);
}

void TForm1::CheckBox1Click() {
    applyScheduleEnabled(downloadGroup());
}
void TForm1::CheckBox12Click() {
    applyScheduleEnabled(rebootGroup());
}
void TForm1::ComboBox2Change() {
    applyDayMode(downloadGroup());
}
void TForm1::ComboBox6Change() {
    applyDayMode(rebootGroup());
}

void TForm1::CheckBox2Click() {
    writeFlag(QStringLiteral("DMonday"), DownloadDays[0]);
}
void TForm1::CheckBox3Click() {
    writeFlag(QStringLiteral("DTuesday"), DownloadDays[1]);
}
void TForm1::CheckBox4Click() {
    writeFlag(QStringLiteral("DWednesday"), DownloadDays[2]);
}
void TForm1::CheckBox5Click() {
    writeFlag(QStringLiteral("DThursday"), DownloadDays[3]);
}
void TForm1::CheckBox6Click() {
    writeFlag(QStringLiteral("DFriday"), DownloadDays[4]);
}
void TForm1::CheckBox7Click() {
    writeFlag(QStringLiteral("DSaturday"), DownloadDays[5]);
}
void TForm1::CheckBox8Click() {
    writeFlag(QStringLiteral("DSunday"), DownloadDays[6]);
}
void TForm1::CheckBox13Click() {
    writeFlag(QStringLiteral("RMonday"), RebootDays[0]);
}
void TForm1::CheckBox14Click() {
    writeFlag(QStringLiteral("RTuesday"), RebootDays[1]);
}
void TForm1::CheckBox15Click() {
    writeFlag(QStringLiteral("RWednesday"), RebootDays[2]);
}
void TForm1::CheckBox16Click() {
    writeFlag(QStringLiteral("RThursday"), RebootDays[3]);
}
void TForm1::CheckBox17Click() {
    writeFlag(QStringLiteral("RFriday"), RebootDays[4]);
}
void TForm1::CheckBox18Click() {
    writeFlag(QStringLiteral("RSaturday"), RebootDays[5]);
}
void TForm1::CheckBox19Click() {
    writeFlag(QStringLiteral("RSunday"), RebootDays[6]);
}
void TForm1::CheckBox9Click() {
    writeFlag(QStringLiteral("Logging"), CheckBox9);
}
void TForm1::CheckBox11Click() {
    writeFlag(QStringLiteral("Minimized"), CheckBox11);
}

void TForm1::CheckBox10Click() {
    if (CheckBox10->isChecked())
        Autostart::write(QCoreApplication::applicationFilePath());
    else
        Autostart::remove();
    writeFlag(QStringLiteral("Start"), CheckBox10);
}

void TForm1::ComboBox1Change() {
    SettingsStore store(SysKeyPath);
    store.WriteString(QString(), QStringLiteral("DTries"), ComboBox1->currentText());
    store.WriteString(QString(), QStringLiteral("RTries"), ComboBox5->currentText());
    store.release();
}

void TForm1::ComboBox3Change() {
    writeSetting(QStringLiteral("DHours"), ComboBox3->currentText());
}
void TForm1::ComboBox4Change() {
    writeSetting(QStringLiteral("DMinutes"), ComboBox4->currentText());
}
void TForm1::ComboBox7Change() {
    writeSetting(QStringLiteral("RHours"), ComboBox7->currentText());
}
void TForm1::ComboBox8Change() {
    writeSetting(QStringLiteral("RMinutes"), ComboBox8->currentText());
}

// ---------------------------------------------------------------------------
// Window visibility (the tray and the scheduler are in TForm1Tray.cpp)

void TForm1::BitBtn3Click() {
    // "Close" hides through the menu item, which acts only while it is enabled.
    HideItem1->trigger();
}

// ---------------------------------------------------------------------------
// Host list commands

void TForm1::StringGrid1KeyPress(QChar key) {
    if (key == QChar('\r'))
        BitBtn4Click();
}

void TForm1::BitBtn1Click() {
    Form2->Edit1->clear();
    Form2->Edit2->clear();
    Form2->Edit3->clear();
    Form2->Edit4->clear();
    Form2->ComboBox1->setEditText(QStringLiteral("ON"));
    Form2->CheckBox1->setChecked(false);
    Form2->CheckBox2->setChecked(true);
    Form2->setWindowTitle(QStringLiteral("Add Host"));
    Form2->setPerHostActions(false);
    Form2->exec();
}

void TForm1::BitBtn4Click() {
    const int row = StringGrid1->Row();
    Form2->Edit1->setText(StringGrid1->Cells(1, row));
    Form2->Edit2->setText(StringGrid1->Cells(0, row));
    Form2->Edit3->setText(StringGrid1->Cells(3, row));
    Form2->Edit4->setText(StringGrid1->Cells(4, row));
    Form2->ComboBox1->setEditText(StringGrid1->Cells(2, row));
    Form2->CheckBox1->setChecked(StringGrid1->Cells(5, row) == QLatin1String("1"));
    Form2->CheckBox2->setChecked(StringGrid1->Cells(6, row) == QLatin1String("1"));
    Form2->setWindowTitle(QStringLiteral("Edit Host"));
    Form2->setPerHostActions(true);
    Form2->exec();
}

void TForm1::BitBtn2Click() {
    if (!Dialogs::confirm(this, QStringLiteral("Do you really want to delete this item?")))
        return;
    const int row = StringGrid1->Row();
    {
        SettingsStore hosts(HostsKeyPath);
        hosts.EraseSection(StringGrid1->Cells(0, row));
        hosts.release();
    }
    for (int c = 0; c < 7; ++c)
        StringGrid1->setCells(c, row, QString());
    Button2Click();
}

// ---------------------------------------------------------------------------
// Runs

void TForm1::BackUp(bool RunTarget) {
    runOnGrid(RunKind::Backup, RunTarget);
}

void TForm1::Reboot(bool RunTarget) {
    runOnGrid(RunKind::Reboot, RunTarget);
}

void TForm1::runOnGrid(RunKind kind, bool RunTarget) {
    // One run at a time for the user, the command line's included. A run of this
    // window already holds the lock; DeviceRun turns the nested start away.
    RunLock lock;
    if (RunIdle() == 1 && !lock.tryAcquire()) {
        Dialogs::error(this, QStringLiteral("Another run is in progress."));
        return;
    }
    runHoldingLock(kind, RunTarget);
}

void TForm1::runHoldingLock(RunKind kind, bool RunTarget) {
    MainWindowRunFront front(*this);
    const auto finish = qScopeGuard([this] { afterRun(); });
    DeviceRun run(front, front);
    const bool backup = kind == RunKind::Backup;
    if (backup ? run.BackUp(RunTarget) : run.Reboot(RunTarget))
        notifyIfSilentFailure(backup, front.failedAliases, front.errorBoxShown);
}

void TForm1::afterRun() {
    if (m_activationPending && RunIdle() == 1) {
        m_activationPending = false;
        guarded(this, [this] { FormActivate(); });
    }
}

void TForm1::BitBtn6Click() {
    // A run in progress (its dialogs keep the event loop going) starts no other.
    if (RunIdle() == 0)
        return;
    BackUp(false);
}

void TForm1::BitBtn10Click() {
    if (RunIdle() == 0)
        return;
    if (Dialogs::confirm(this, QStringLiteral("Do you really want to reboot selected hosts?")))
        Reboot(false);
}

// ---------------------------------------------------------------------------
// Wiring

void TForm1::connectHandlers() {
    auto onClick = [this](QPushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    auto onAction = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    auto onToggle = [this](QCheckBox* box, void (TForm1::*handler)()) {
        m_checkHandlers.insert(box, handler);
        connect(box, &QCheckBox::toggled, this,
                [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    };
    // A combo box's handler runs on the user's action only: picking an item or
    // editing the text, once per change.
    auto onUserChange = [this](QComboBox* box, void (TForm1::*handler)()) {
        auto run = [this, handler] { guarded(this, [&] { (this->*handler)(); }); };
        connect(box, &QComboBox::textActivated, this, run);
        connect(box->lineEdit(), &QLineEdit::textEdited, this, run);
    };

    onClick(Button1, &TForm1::Button1Click);
    onClick(Button2, &TForm1::Button2Click);
    onClick(Button3, &TForm1::Button3Click);
    onClick(BitBtn5, &TForm1::BitBtn5Click);
    onClick(BitBtn7, &TForm1::BitBtn7Click);
    onClick(BitBtn3, &TForm1::BitBtn3Click);
    onClick(BitBtn1, &TForm1::BitBtn1Click);
    onClick(BitBtn4, &TForm1::BitBtn4Click);
    onClick(BitBtn2, &TForm1::BitBtn2Click);
    onClick(BitBtn6, &TForm1::BitBtn6Click);
    onClick(BitBtn8, &TForm1::BitBtn8Click);
    onClick(BitBtn9, &TForm1::BitBtn9Click);
    onClick(BitBtn10, &TForm1::BitBtn10Click);
    onAction(BackUp1, &TForm1::BitBtn6Click);
    onAction(RebootAll1, &TForm1::BitBtn10Click);
    onAction(HideItem1, &TForm1::HideItem1Click);
    onAction(RestoreItem1, &TForm1::RestoreItem1Click);
    onAction(FileExitItem1, &TForm1::FileExitItem1Click);
    connect(TabControl1Tabs, &QTabBar::currentChanged, this,
            [this] { guarded(this, [&] { TabControl1Change(); }); });
    connect(StringGrid1, &StringGrid::keyPressed, this,
            [this](QChar key) { guarded(this, [&] { StringGrid1KeyPress(key); }); });
    connect(StringGrid1, &StringGrid::doubleClicked, this,
            [this] { guarded(this, [&] { BitBtn4Click(); }); });

    onToggle(CheckBox1, &TForm1::CheckBox1Click);
    onToggle(CheckBox12, &TForm1::CheckBox12Click);
    void (TForm1::*downloadDays[])() = {&TForm1::CheckBox2Click, &TForm1::CheckBox3Click,
                                        &TForm1::CheckBox4Click, &TForm1::CheckBox5Click,
                                        &TForm1::CheckBox6Click, &TForm1::CheckBox7Click,
                                        &TForm1::CheckBox8Click};
    void (TForm1::*rebootDays[])() = {&TForm1::CheckBox13Click, &TForm1::CheckBox14Click,
                                      &TForm1::CheckBox15Click, &TForm1::CheckBox16Click,
                                      &TForm1::CheckBox17Click, &TForm1::CheckBox18Click,
                                      &TForm1::CheckBox19Click};
    for (size_t d = 0; d < 7; ++d) {
        onToggle(DownloadDays[d], downloadDays[d]);
        onToggle(RebootDays[d], rebootDays[d]);
    }
    onToggle(CheckBox9, &TForm1::CheckBox9Click);
    onToggle(CheckBox10, &TForm1::CheckBox10Click);
    onToggle(CheckBox11, &TForm1::CheckBox11Click);
    onUserChange(ComboBox1, &TForm1::ComboBox1Change);
    onUserChange(ComboBox5, &TForm1::ComboBox1Change);
    onUserChange(ComboBox2, &TForm1::ComboBox2Change);
    onUserChange(ComboBox3, &TForm1::ComboBox3Change);
    onUserChange(ComboBox4, &TForm1::ComboBox4Change);
    onUserChange(ComboBox6, &TForm1::ComboBox6Change);
    onUserChange(ComboBox7, &TForm1::ComboBox7Change);
    onUserChange(ComboBox8, &TForm1::ComboBox8Change);
    // A schedule's time or switch changed: the next tick may be due sooner.
    for (QComboBox* box : {ComboBox3, ComboBox4, ComboBox7, ComboBox8})
        connect(box, &QComboBox::editTextChanged, this, [this] {
            if (Timer1)
                armTimer();
        });
    for (QCheckBox* box : {CheckBox1, CheckBox12})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (Timer1)
                armTimer();
        });
}

} // namespace cfgvault

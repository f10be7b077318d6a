// Building the main window's controls: the arrangement of the three pages, the
// bottom row and the status bar. The handlers are in MainWindow.cpp.
#include "gui/HostGrid.h"
#include "gui/HostTableModel.h"
#include "gui/MainWindow.h"
#include "gui/WidgetBuilders.h"
#include "log/LogTableModel.h"
#include "model/SettingRules.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>

namespace cfgvault {

using namespace widgets;

namespace {

const char* const kDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

QStringList numbers(int from, int to, int width) {
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
    return list;
}

QPixmap strip(QSize size) {
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(0x1d, 0x3f, 0x6e));
    gradient.setColorAt(0.55, QColor(0x4f, 0x86, 0xc6));
    gradient.setColorAt(1, QColor(0xd6, 0xe4, 0xf5));
    painter.fillRect(pixmap.rect(), gradient);
    return pixmap;
}

} // namespace

void MainWindow::buildWindow() {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("cfgvault"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // This platform's fonts need a little more room than the original pixel sizes.
    setFixedSize(611, 640);
    centreOnScreen(this);

    pages = named(new QWidget(this), QStringLiteral("pages"));
    pages->setGeometry(0, 8, 611, 567);
    pageTabs = named(new QTabBar(pages), QStringLiteral("pageTabs"));
    for (const char* caption : {" m0n0wall hosts ", " Settings ", " Log "})
        pageTabs->addTab(QString::fromLatin1(caption));
    pageTabs->setExpanding(false);
    pageTabs->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    pageTabs->setMouseTracking(true);
    pageTabs->installEventFilter(this);
    pageTabs->setGeometry(4, 0, 603, pageTabs->sizeHint().height());

    buildHostPage();
    buildSettingsPage();
    buildLogPage();
    buildBottomRow();
    buildTrayMenu();
}

void MainWindow::buildHostPage() {
    hostsGroup = group(pages, QStringLiteral("hostsGroup"), QStringLiteral("m0n0wall hosts list"),
                       {8, 32, 595, 488});
    hostTable = new HostTableModel(this);
    hostGrid = named(new HostGrid(hostsGroup), QStringLiteral("hostGrid"));
    hostGrid->setAccessibleName(QStringLiteral("m0n0wall hosts list"));
    hostGrid->setHosts(hostTable);
    hostGrid->setGeometry(10, 24, 575, 454);
    const int widths[] = {262, 227, 82};
    for (int c = 0; c < 3; ++c)
        hostGrid->setColumnWidth(c, widths[c]);

    addButton = button(pages, QStringLiteral("addButton"), QStringLiteral("Add"), {8, 528, 75, 27});
    editButton =
        button(pages, QStringLiteral("editButton"), QStringLiteral("Edit"), {88, 528, 75, 27});
    deleteButton =
        button(pages, QStringLiteral("deleteButton"), QStringLiteral("Delete"), {168, 528, 75, 27});
    historyButton = button(pages, QStringLiteral("historyButton"), QStringLiteral("History"),
                           {248, 528, 75, 27});
}

void MainWindow::buildScheduleGroup(QGroupBox* box, int twin, QCheckBox*& enable,
                                    QGroupBox*& dateGroup, QComboBox*& dayMode,
                                    std::array<QCheckBox*, 7>& days, QGroupBox*& timeGroup,
                                    QLabel*& hoursLabel, QComboBox*& hours, QLabel*& minutesLabel,
                                    QComboBox*& minutes) {
    const QString run = twin == 0 ? QStringLiteral("backup") : QStringLiteral("reboot");
    enable = checkBox(box, run + QStringLiteral("ScheduleCheck"),
                      QStringLiteral("Enable Scheduling option"), {12, 22, 240, 20});
    dateGroup = group(box, run + QStringLiteral("DateGroup"), QStringLiteral("Date Sattings"),
                      {8, 46, 259, 134});
    const QString prefix = twin == 0 ? SettingNames::BackupPrefix : SettingNames::RebootPrefix;
    dayMode = comboBox(dateGroup, run + QStringLiteral("DaysCombo"),
                       {QStringLiteral("Every day"), QStringLiteral("Only selected days")},
                       settingDefault(prefix + SettingNames::DayMode), {10, 22, 239, 26});
    dayMode->setAccessibleName(QStringLiteral("Date Sattings"));
    for (int d = 0; d < 7; ++d) {
        const int column = d < 4 ? 0 : 1;
        const int row = d < 4 ? d : d - 4;
        days[size_t(d)] = checkBox(
            dateGroup, run + QString::fromLatin1(kDayNames[d]) + QStringLiteral("Check"),
            QString::fromLatin1(kDayNames[d]), {12 + column * 122, 54 + row * 19, 118, 19});
    }
    timeGroup = group(box, run + QStringLiteral("TimeGroup"), QStringLiteral("Time Settings"),
                      {8, 184, 259, 64});
    hours = comboBox(timeGroup, run + QStringLiteral("HourCombo"), numbers(0, 23, 2),
                     settingDefault(prefix + SettingNames::Hours), {58, 26, 60, 26});
    minutes = comboBox(timeGroup, run + QStringLiteral("MinuteCombo"), numbers(0, 59, 2),
                       settingDefault(prefix + SettingNames::Minutes), {186, 26, 60, 26});
    hoursLabel = label(timeGroup, run + QStringLiteral("HourLabel"), QStringLiteral("Hours"),
                       {10, 30, 46, 18}, hours);
    minutesLabel = label(timeGroup, run + QStringLiteral("MinuteLabel"), QStringLiteral("Minutes"),
                         {126, 30, 58, 18}, minutes);
}

void MainWindow::buildSettingsPage() {
    settingsGroup = group(pages, QStringLiteral("settingsGroup"),
                          QStringLiteral("Program settings"), {8, 32, 595, 488});

    storeFolderGroup = group(settingsGroup, QStringLiteral("storeFolderGroup"),
                             QStringLiteral("Configurations Store Settings"), {10, 22, 575, 58});
    storeFolderCaption =
        label(storeFolderGroup, QStringLiteral("storeFolderCaption"),
              QStringLiteral("Store each configuration file in a seperate folder to path:"),
              {12, 18, 460, 18});
    storeFolderLabel = label(storeFolderGroup, QStringLiteral("storeFolderLabel"),
                             QStringLiteral("Path"), {12, 36, 440, 18});
    storeFolderLabel->setStyleSheet(QStringLiteral("color: navy;"));
    storeFolderLabel->setWordWrap(false);
    storeFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    browseButton = button(storeFolderGroup, QStringLiteral("browseButton"),
                          QStringLiteral("Browse"), {480, 22, 85, 27});
    storeFolderLabel->setBuddy(browseButton);

    backupScheduleGroup = group(settingsGroup, QStringLiteral("backupScheduleGroup"),
                                QStringLiteral("Download Scheduling Options"), {10, 86, 283, 258});
    buildScheduleGroup(backupScheduleGroup, 0, backupScheduleCheck, backupDateGroup,
                       backupDaysCombo, backupDayChecks, backupTimeGroup, backupHourLabel,
                       backupHourCombo, backupMinuteLabel, backupMinuteCombo);
    rebootScheduleGroup = group(settingsGroup, QStringLiteral("rebootScheduleGroup"),
                                QStringLiteral("Reboot Scheduling Options"), {302, 86, 283, 258});
    buildScheduleGroup(rebootScheduleGroup, 1, rebootScheduleCheck, rebootDateGroup,
                       rebootDaysCombo, rebootDayChecks, rebootTimeGroup, rebootHourLabel,
                       rebootHourCombo, rebootMinuteLabel, rebootMinuteCombo);

    otherSettingsGroup = group(settingsGroup, QStringLiteral("otherSettingsGroup"),
                               QStringLiteral("Other Settings"), {10, 350, 300, 110});
    loggingCheck = checkBox(otherSettingsGroup, QStringLiteral("loggingCheck"),
                            QStringLiteral("Enable logging"), {12, 18, 280, 20});
    startWithSessionCheck =
        checkBox(otherSettingsGroup, QStringLiteral("startWithSessionCheck"),
                 QStringLiteral("Start with Windows startup"), {12, 40, 280, 20});
    startMinimizedCheck = checkBox(otherSettingsGroup, QStringLiteral("startMinimizedCheck"),
                                   QStringLiteral("Start minimized"), {12, 62, 280, 20});
    keepHistoryCheck = checkBox(otherSettingsGroup, QStringLiteral("keepHistoryCheck"),
                                QStringLiteral("Keep every version"), {12, 84, 280, 20});

    retriesGroup = group(settingsGroup, QStringLiteral("retriesGroup"),
                         QStringLiteral("Retries Settings"), {318, 350, 267, 110});
    const struct {
        QComboBox** box;
        QLabel** label;
        const char* name;
        QString caption;
        QString storedName;
        QStringList items; // none: the setting's range
    } rows[] = {
        {&backupRetriesCombo,
         &backupRetriesLabel,
         "backupRetries",
         QStringLiteral("Download retries  (%1-%2):"),
         SettingNames::BackupRetries,
         {}},
        {&rebootRetriesCombo,
         &rebootRetriesLabel,
         "rebootRetries",
         QStringLiteral("Reboot retries  (%1-%2):"),
         SettingNames::RebootRetries,
         {}},
        {&hostsAtOnceCombo,
         &hostsAtOnceLabel,
         "hostsAtOnce",
         QStringLiteral("Hosts at once  (%1-%2):"),
         SettingNames::HostsAtOnce,
         {}},
        {&keepDaysCombo,
         &keepDaysLabel,
         "keepDays",
         QStringLiteral("Keep day files  (days, 0 = all):"),
         SettingNames::KeepDays,
         {QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("30"), QStringLiteral("90"),
          QStringLiteral("365")}},
    };
    int top = 16;
    for (const auto& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        const SettingRule& rule = settingRuleStoring(row.storedName);
        const bool ranged = row.items.isEmpty();
        *row.box = comboBox(retriesGroup, name + QStringLiteral("Combo"),
                            ranged ? rule.offeredNumbers() : row.items, rule.defaultText(),
                            {192, top, 62, 22});
        const QString caption =
            ranged ? row.caption.arg(rule.minimum).arg(rule.maximum.value_or(rule.minimum))
                   : row.caption;
        *row.label = label(retriesGroup, name + QStringLiteral("Label"), caption,
                           {12, top + 2, 178, 18}, *row.box);
        top += 23;
    }

    saveSettingsButton = button(pages, QStringLiteral("saveSettingsButton"),
                                QStringLiteral("Save settings"), {8, 528, 115, 27});
    loadSettingsButton = button(pages, QStringLiteral("loadSettingsButton"),
                                QStringLiteral("Load settings"), {128, 528, 115, 27});
    buildAttemptDeadlineRow();
    buildProxyRow();
}

// How runs reach the devices, below the groups: the store folder's group gave
// up the room its one-line path did not need.
void MainWindow::buildProxyRow() {
    proxyEdit = named(new QLineEdit(settingsGroup), QStringLiteral("proxyEdit"));
    proxyEdit->setGeometry(222, 463, 363, 22);
    proxyEdit->setPlaceholderText(QStringLiteral("http://proxy.example:3128"));
    proxyEdit->setToolTip(QStringLiteral(
        "system: the proxy variables of the environment (http_proxy, https_proxy, all_proxy, "
        "no_proxy); none: no proxy; or the URL of the proxy for every device, "
        "http, https, socks4, socks4a, socks5 or socks5h://[user[:password]@]host[:port]"));
    proxyLabel =
        label(settingsGroup, QStringLiteral("proxyLabel"),
              QStringLiteral("Proxy  (system, none or a URL):"), {12, 465, 208, 18}, proxyEdit);
}

// How long one attempt at a device may take, beside the settings file buttons:
// the groups above have no row to spare.
void MainWindow::buildAttemptDeadlineRow() {
    attemptDeadlineCombo =
        comboBox(pages, QStringLiteral("attemptDeadlineCombo"),
                 {QStringLiteral("60"), QStringLiteral("120"), QStringLiteral("300"),
                  QStringLiteral("600"), QStringLiteral("1800")},
                 settingDefault(SettingNames::AttemptDeadline), {523, 531, 70, 22});
    attemptDeadlineLabel = label(pages, QStringLiteral("attemptDeadlineLabel"),
                                 QStringLiteral("Attempt deadline  (seconds):"),
                                 {330, 533, 190, 18}, attemptDeadlineCombo);
}

void MainWindow::buildLogPage() {
    logGroup =
        group(pages, QStringLiteral("logGroup"), QStringLiteral("Log table"), {8, 32, 595, 491});
    logTable = new LogTableModel(this);
    logView = named(new QTableView(logGroup), QStringLiteral("logView"));
    logView->setAccessibleName(QStringLiteral("Log table"));
    logView->setModel(logTable);
    logView->setGeometry(10, 24, 575, 457);
    logView->setSelectionBehavior(QAbstractItemView::SelectRows);
    logView->setSelectionMode(QAbstractItemView::SingleSelection);
    logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    logView->setWordWrap(false);
    logView->setTextElideMode(Qt::ElideNone);
    logView->verticalHeader()->setVisible(false);
    logView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    logView->verticalHeader()->setDefaultSectionSize(18);
    logView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logView->horizontalHeader()->setHighlightSections(false);
    logView->setColumnWidth(0, 76);
    logView->setColumnWidth(1, 64);
    logView->horizontalHeader()->setStretchLastSection(true);
    clearLogButton =
        button(pages, QStringLiteral("clearLogButton"), QStringLiteral("Clear"), {8, 528, 75, 27});
}

void MainWindow::buildBottomRow() {
    bannerImage = named(new QLabel(this), QStringLiteral("bannerImage"));
    bannerImage->setGeometry(0, 577, 611, 41);
    bannerImage->setPixmap(strip(bannerImage->size()));

    rebootButton =
        button(this, QStringLiteral("rebootButton"), QStringLiteral("Reboot"), {364, 584, 75, 27});
    backupButton =
        button(this, QStringLiteral("backupButton"), QStringLiteral("BackUp"), {444, 584, 75, 27});
    closeButton =
        button(this, QStringLiteral("closeButton"), QStringLiteral("Close"), {524, 584, 75, 27});

    responseMemo = named(new QPlainTextEdit(this), QStringLiteral("responseMemo"));
    responseMemo->setGeometry(108, 586, 25, 25);
    responseMemo->setFocusPolicy(Qt::NoFocus);
    responseMemo->setReadOnly(true);
    responseMemo->hide();

    statusBar = named(new QWidget(this), QStringLiteral("statusBar"));
    statusBar->setGeometry(0, 619, 611, 21);
    statusBar->setAutoFillBackground(true);
    statusText = named(new QLabel(statusBar), QStringLiteral("statusText"));
    statusText->setGeometry(2, 1, 546, 19);
    statusText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    errorCountText =
        named(new QLabel(QStringLiteral(" Err:"), statusBar), QStringLiteral("errorCountText"));
    errorCountText->setGeometry(550, 1, 59, 19);
    errorCountText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // During a run: how far it is, and the way to stop it.
    progressText = named(new QLabel(statusBar), QStringLiteral("progressText"));
    progressText->setGeometry(412, 1, 62, 19);
    progressText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    progressText->hide();
    cancelButton = button(statusBar, QStringLiteral("cancelButton"), QStringLiteral("Cancel"),
                          {476, 0, 72, 21});
    cancelButton->hide();
}

void MainWindow::buildTrayMenu() {
    trayMenu = named(new QMenu(this), QStringLiteral("trayMenu"));
    auto action = [this](const char* name, const QString& caption) {
        QAction* item = trayMenu->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };
    auto describe = [](QAction* item, const char* shortcut, const QString& hint) {
        item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        item->setStatusTip(hint);
        item->setToolTip(hint);
    };
    backupAllAction = action("backupAllAction", QStringLiteral("BackUp All"));
    rebootAllAction = action("rebootAllAction", QStringLiteral("Reboot All"));
    cancelRunAction = action("cancelRunAction", QStringLiteral("Cancel run"));
    cancelRunAction->setVisible(false);
    trayMenu->addSeparator();
    restoreAction = action("restoreAction", QStringLiteral("&Restore"));
    describe(restoreAction, "Ctrl+R", QStringLiteral("Restore this application"));
    hideAction = action("hideAction", QStringLiteral("&Hide"));
    describe(hideAction, "Ctrl+H", QStringLiteral("Hide this application"));
    trayMenu->addSeparator();
    exitAction = action("exitAction", QStringLiteral("E&xit"));
    describe(exitAction, "Alt+X", QStringLiteral("Exit this application"));
    trayMenu->setToolTipsVisible(true);
    // The menu's shortcuts work while the focus is in the main window, and the
    // menu is the window's context menu.
    addActions(
        {backupAllAction, rebootAllAction, cancelRunAction, restoreAction, hideAction, exitAction});
    for (QAction* item : actions())
        item->setShortcutContext(Qt::WindowShortcut);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { trayMenu->popup(mapToGlobal(at)); });
}

} // namespace cfgvault

// Building the main window's controls: the arrangement of the three pages, the
// bottom row and the status bar. The handlers are in MainWindow.cpp.
#include "gui/HostGrid.h"
#include "gui/HostTableModel.h"
#include "gui/MainWindow.h"
#include "gui/SettingsPage.h"
#include "gui/WidgetBuilders.h"
#include "log/LogTableModel.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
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

// Paints a gradient from left to right, so the height plays no part in the colours. The stops are
// fractions of the width: at 611 pixels the middle colour sits near x = 336. A new QPixmap holds
// undefined pixels until the fill covers its whole rect.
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

// The Settings page's rows of hooks made every page this much taller, and moved
// what lies below the pages down by as much.
constexpr int Added = SettingsPage::AddedHeight;

} // namespace

// Places the controls at fixed pixels without layouts, so a control that moves or grows needs its
// neighbours adjusted by hand. m_pages comes first because the three pages are its children. The
// order of the build calls also sets Qt's default Tab order.
void MainWindow::buildWindow() {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("cfgvault"));
    // CustomizeWindowHint drops Qt's default title bar hints, so only the buttons listed here
    // appear: no maximize button, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // This platform's fonts need a little more room than the original pixel sizes.
    setFixedSize(611, 640 + Added);
    centreOnScreen(this);

    m_pages = named(new QWidget(this), QStringLiteral("pages"));
    // Added counts once in each position below the pages and once in each height that stretches.
    // Leaving it out, the pages end at 8 + 567 = 575, the banner covers 577 to 618 and the status
    // bar 619 to 640, the window's height.
    m_pages->setGeometry(0, 8, 611, 567 + Added);
    m_pageTabs = named(new QTabBar(m_pages), QStringLiteral("pageTabs"));
    // The order of adding fixes the page numbers: showNamedPage() selects the log by index 2, so a
    // tab put before it would shift that.
    for (const char* caption : {" m0n0wall hosts ", " Settings ", " Log "})
        m_pageTabs->addTab(QString::fromLatin1(caption));
    m_pageTabs->setExpanding(false);
    m_pageTabs->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    // Without tracking, Qt sends moves only while a button is held, and the event filter could not
    // follow the pointer across the tabs.
    m_pageTabs->setMouseTracking(true);
    m_pageTabs->installEventFilter(this);
    // Measured after the tabs are added, since the size hint depends on their captions.
    m_pageTabs->setGeometry(4, 0, 603, m_pageTabs->sizeHint().height());

    buildHostPage();
    m_settingsPage = new SettingsPage(m_pages);
    buildLogPage();
    buildBottomRow();
    buildTrayMenu();
}

// Positions are relative to the parent: the group's to m_pages, the grid's to the group. The grid
// leaves 10 pixels free at the right, 595 - (10 + 575), and at the bottom, 488 - (24 + 454). The
// buttons step by 80, which leaves 5 between them.
void MainWindow::buildHostPage() {
    m_hostsGroup = group(m_pages, QStringLiteral("hostsGroup"),
                         QStringLiteral("m0n0wall hosts list"), {8, 32, 595, 488 + Added});
    m_hostTable = named(new HostTableModel(this), QStringLiteral("hostTable"));
    m_hostGrid = named(new HostGrid(m_hostsGroup), QStringLiteral("hostGrid"));
    m_hostGrid->setAccessibleName(QStringLiteral("m0n0wall hosts list"));
    m_hostGrid->setHosts(m_hostTable);
    m_hostGrid->setGeometry(10, 24, 575, 454 + Added);
    // Together 571, just inside the grid's width of 575.
    const int widths[] = {262, 227, 82};
    for (int c = 0; c < 3; ++c)
        m_hostGrid->setColumnWidth(c, widths[c]);

    m_addButton = button(m_pages, QStringLiteral("addButton"), QStringLiteral("Add"),
                         {8, 528 + Added, 75, 27});
    m_editButton = button(m_pages, QStringLiteral("editButton"), QStringLiteral("Edit"),
                          {88, 528 + Added, 75, 27});
    m_deleteButton = button(m_pages, QStringLiteral("deleteButton"), QStringLiteral("Delete"),
                            {168, 528 + Added, 75, 27});
    m_historyButton = button(m_pages, QStringLiteral("historyButton"), QStringLiteral("History"),
                             {248, 528 + Added, 75, 27});
}

void MainWindow::buildLogPage() {
    m_logGroup = group(m_pages, QStringLiteral("logGroup"), QStringLiteral("Log table"),
                       {8, 32, 595, 491 + Added});
    m_logTable = named(new LogTableModel(this), QStringLiteral("logTable"));
    m_logView = named(new QTableView(m_logGroup), QStringLiteral("logView"));
    m_logView->setAccessibleName(QStringLiteral("Log table"));
    // Set before the column widths below: the header has no sections to resize until a model gives
    // it columns.
    m_logView->setModel(m_logTable);
    m_logView->setGeometry(10, 24, 575, 457 + Added);
    m_logView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_logView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_logView->setWordWrap(false);
    // With no wrapping, no ellipsis and no horizontal scroll bar, text wider than its column is
    // cut off at the edge.
    m_logView->setTextElideMode(Qt::ElideNone);
    m_logView->verticalHeader()->setVisible(false);
    // The vertical header still decides the row heights while hidden; fixed mode holds them at the
    // default size set next.
    m_logView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_logView->verticalHeader()->setDefaultSectionSize(18);
    m_logView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_logView->horizontalHeader()->setHighlightSections(false);
    m_logView->setColumnWidth(0, 76);
    m_logView->setColumnWidth(1, 64);
    m_logView->horizontalHeader()->setStretchLastSection(true);
    m_clearLogButton = button(m_pages, QStringLiteral("clearLogButton"), QStringLiteral("Clear"),
                              {8, 528 + Added, 75, 27});
}

// The banner is created before the buttons, its siblings, so they lie on top of it: they take y
// 584 to 611 within its 577 to 618, all moved down by Added.
void MainWindow::buildBottomRow() {
    m_bannerImage = named(new QLabel(this), QStringLiteral("bannerImage"));
    m_bannerImage->setGeometry(0, 577 + Added, 611, 41);
    // The strip is painted at the label's size, so the geometry has to be set first.
    m_bannerImage->setPixmap(strip(m_bannerImage->size()));

    m_rebootButton = button(this, QStringLiteral("rebootButton"), QStringLiteral("Reboot"),
                            {364, 584 + Added, 75, 27});
    m_backupButton = button(this, QStringLiteral("backupButton"), QStringLiteral("BackUp"),
                            {444, 584 + Added, 75, 27});
    m_closeButton = button(this, QStringLiteral("closeButton"), QStringLiteral("Close"),
                           {524, 584 + Added, 75, 27});

    // Only holds text while hidden. Read-only bars typing, not setPlainText(). It lies over the
    // banner, so showing it would cover a part of that.
    m_responseMemo = named(new QPlainTextEdit(this), QStringLiteral("responseMemo"));
    m_responseMemo->setGeometry(108, 586 + Added, 25, 25);
    m_responseMemo->setFocusPolicy(Qt::NoFocus);
    m_responseMemo->setReadOnly(true);
    m_responseMemo->hide();

    m_statusBar = named(new QWidget(this), QStringLiteral("statusBar"));
    m_statusBar->setGeometry(0, 619 + Added, 611, 21);
    m_statusBar->setAutoFillBackground(true);
    m_statusText = named(new QLabel(m_statusBar), QStringLiteral("statusText"));
    m_statusText->setGeometry(2, 1, 546, 19);
    m_statusText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_errorCountText =
        named(new QLabel(QStringLiteral(" Err:"), m_statusBar), QStringLiteral("errorCountText"));
    m_errorCountText->setGeometry(550, 1, 59, 19);
    m_errorCountText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // During a run: how far it is, and the way to stop it.
    m_progressText = named(new QLabel(m_statusBar), QStringLiteral("progressText"));
    // The progress text (412 to 474) and Cancel (476 to 548) lie over the right end of the status
    // text, which reaches 548. Created later, they are drawn above it; while hidden they leave it
    // its full width.
    m_progressText->setGeometry(412, 1, 62, 19);
    m_progressText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_progressText->hide();
    m_cancelButton = button(m_statusBar, QStringLiteral("cancelButton"), QStringLiteral("Cancel"),
                            {476, 0, 72, 21});
    m_cancelButton->hide();
}

void MainWindow::buildTrayMenu() {
    m_trayMenu = named(new QMenu(this), QStringLiteral("trayMenu"));
    auto action = [this](const char* name, const QString& caption) {
        QAction* item = m_trayMenu->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };
    auto describe = [](QAction* item, const char* shortcut, const QString& hint) {
        item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        item->setStatusTip(hint);
        item->setToolTip(hint);
    };
    m_backupAllAction = action("backupAllAction", QStringLiteral("BackUp All"));
    m_rebootAllAction = action("rebootAllAction", QStringLiteral("Reboot All"));
    m_cancelRunAction = action("cancelRunAction", QStringLiteral("Cancel run"));
    m_cancelRunAction->setVisible(false);
    m_trayMenu->addSeparator();
    m_restoreAction = action("restoreAction", QStringLiteral("&Restore"));
    describe(m_restoreAction, "Ctrl+R", QStringLiteral("Restore this application"));
    m_hideAction = action("hideAction", QStringLiteral("&Hide"));
    describe(m_hideAction, "Ctrl+H", QStringLiteral("Hide this application"));
    m_trayMenu->addSeparator();
    m_exitAction = action("exitAction", QStringLiteral("E&xit"));
    describe(m_exitAction, "Alt+X", QStringLiteral("Exit this application"));
    // QMenu shows no tool tips by default, so the hints set above would stay unseen.
    m_trayMenu->setToolTipsVisible(true);
    // The menu's shortcuts work while the focus is in the main window, and the
    // menu is the window's context menu.
    addActions({m_backupAllAction, m_rebootAllAction, m_cancelRunAction, m_restoreAction,
                m_hideAction, m_exitAction});
    for (QAction* item : actions())
        item->setShortcutContext(Qt::WindowShortcut);
    // This policy makes Qt emit the signal connected below instead of calling contextMenuEvent().
    // The signal gives a position within the window, while popup() takes a screen position.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_trayMenu->popup(mapToGlobal(at)); });
}

} // namespace cfgvault

// Building the main window's controls: the arrangement of the three pages, the
// bottom row and the status bar. The handlers are in TForm1.cpp.
#include "gui/StringGrid.h"
#include "gui/TForm1.h"
#include "gui/WidgetBuilders.h"
#include "log/LogTableModel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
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

// Monday comes first because buildScheduleGroup uses the same index, 0 to 6, for the name, the
// place in the grid and the slot in the days array. Reordering the names would move captions away
// from the slots that scheduleValues reads.
const char* const kDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

// Both ends are included and the width is a minimum, filled with zeros from the left: numbers(0,
// 23, 2) gives 24 entries from "00" to "23", while numbers(2, 15, 1) gives "2" to "15" without
// padding. If from is greater than to, the list is empty.
QStringList numbers(int from, int to, int width) {
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
    return list;
}

// The gradient starts and ends at the same height, so the colour changes only from left to right.
// For the 611 pixel strip under the bottom row the middle colour falls at about x = 336 (0.55 *
// 611).
QPixmap strip(QSize size) {
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(0x1d, 0x3f, 0x6e));
    gradient.setColorAt(0.55, QColor(0x4f, 0x86, 0xc6));
    gradient.setColorAt(1, QColor(0xd6, 0xe4, 0xf5));
    // A new QPixmap has undefined contents, so the fill has to cover the whole rectangle.
    painter.fillRect(pixmap.rect(), gradient);
    return pixmap;
}

} // namespace

// Creates the window's controls at fixed positions, parents first: the three page builders put
// their controls inside TabControl1, which must exist before they run. The popup menu also has to
// be built before AddTrayIcon, which hands PopupMenu1 to the tray icon. Which page is visible is
// not decided here.
void TForm1::buildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("cfgvault"));
    // With CustomizeWindowHint the title bar gets just the buttons listed. Maximize is left out,
    // in keeping with the fixed size set below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // This platform's fonts need a little more room than the original pixel sizes.
    setFixedSize(611, 640);
    centreOnScreen(this);

    // A plain container for the tab bar and the pages. It ends at y = 575 (8 + 567), just above
    // the strip that buildBottomRow places at 577.
    TabControl1 = named(new QWidget(this), QStringLiteral("TabControl1"));
    TabControl1->setGeometry(0, 8, 611, 567);
    // A QTabBar draws tabs but holds no pages, so changing the index does not by itself swap any
    // controls; the tray message handler calls showPage(2) next to setCurrentIndex(2) for that
    // reason. The order of the captions fixes the page numbers: 0 hosts, 1 settings, 2 log.
    TabControl1Tabs = named(new QTabBar(TabControl1), QStringLiteral("TabControl1Tabs"));
    for (const char* caption : {" m0n0wall hosts ", " Settings ", " Log "})
        TabControl1Tabs->addTab(QString::fromLatin1(caption));
    TabControl1Tabs->setExpanding(false);
    TabControl1Tabs->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    // Tracking makes the bar receive mouse moves while no button is pressed. The filter installed
    // next lets this window see those events before the bar does.
    TabControl1Tabs->setMouseTracking(true);
    TabControl1Tabs->installEventFilter(this);
    // The height is asked for after the tabs are added, so it follows the font and the captions.
    TabControl1Tabs->setGeometry(4, 0, 603, TabControl1Tabs->sizeHint().height());

    buildHostPage();
    buildSettingsPage();
    buildLogPage();
    buildBottomRow();
    buildPopupMenu();
}

// The list and its buttons are siblings inside TabControl1: the buttons sit below GroupBox1, not
// in it, so hiding the group box alone leaves them visible. The other two pages use the same area
// and the same button row at y = 528, so controls of different pages would overlap if shown
// together.
void TForm1::buildHostPage() {
    GroupBox1 = group(TabControl1, QStringLiteral("GroupBox1"),
                      QStringLiteral("m0n0wall hosts list"), {8, 32, 595, 488});
    StringGrid1 = named(new StringGrid(7, GroupBox1), QStringLiteral("StringGrid1"));
    StringGrid1->setAccessibleName(QStringLiteral("m0n0wall hosts list"));
    StringGrid1->setGeometry(10, 24, 575, 454);
    // The three visible columns add up to 571 pixels (262 + 227 + 82), which fits the 575 pixel
    // grid without horizontal scrolling. The other four widths take no room while those columns
    // are hidden.
    const int widths[] = {262, 227, 82, 170, 170, 170, 170};
    for (int c = 0; c < 7; ++c) {
        StringGrid1->setColumnWidth(c, widths[c]);
        // Until a column has an item, its header shows a number and horizontalHeaderItem() returns
        // null. The table takes ownership of the item.
        StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem());
    }
    // Otherwise the last visible column would grow beyond the width set for it above.
    StringGrid1->horizontalHeader()->setStretchLastSection(false);
    // Columns 3 to 6 carry each host's credentials and switches; they never show.
    for (int c = 3; c < 7; ++c)
        StringGrid1->setColumnHidden(c, true);

    // The buttons run Add, Edit, Delete from left to right, 80 pixels apart, which does not follow
    // the numbers in their names.
    BitBtn1 =
        button(TabControl1, QStringLiteral("BitBtn1"), QStringLiteral("Add"), {8, 528, 75, 27});
    BitBtn4 =
        button(TabControl1, QStringLiteral("BitBtn4"), QStringLiteral("Edit"), {88, 528, 75, 27});
    BitBtn2 = button(TabControl1, QStringLiteral("BitBtn2"), QStringLiteral("Delete"),
                     {168, 528, 75, 27});
}

// Builds one of two groups that look alike and stores each new control in the caller's member
// through the pointer references. firstDayBox does two jobs: it numbers the weekday boxes, and it
// selects the object names of the rest. 2 selects the first set; any other value selects the
// second.
void TForm1::buildScheduleGroup(QGroupBox* box, QCheckBox*& enable, QGroupBox*& dateGroup,
                                QComboBox*& dayMode, std::array<QCheckBox*, 7>& days,
                                QGroupBox*& timeGroup, QLabel*& hoursLabel, QComboBox*& hours,
                                QLabel*& minutesLabel, QComboBox*& minutes, int firstDayBox) {
    const int n = firstDayBox == 2 ? 0 : 1; // which of the two twin groups
    const QString dateName = n == 0 ? QStringLiteral("GroupBox6") : QStringLiteral("GroupBox11");
    const QString timeName = n == 0 ? QStringLiteral("GroupBox7") : QStringLiteral("GroupBox12");
    const QString enableName = n == 0 ? QStringLiteral("CheckBox1") : QStringLiteral("CheckBox12");
    // The three combo boxes are numbered from this base, so the first group gets ComboBox2 to
    // ComboBox4 and the second ComboBox6 to ComboBox8, matching the members passed in by
    // buildSettingsPage.
    const int comboBase = n == 0 ? 2 : 6;

    enable =
        checkBox(box, enableName, QStringLiteral("Enable Scheduling option"), {12, 22, 240, 20});
    dateGroup = group(box, dateName, QStringLiteral("Date Sattings"), {8, 46, 259, 134});
    // These texts are also data: scheduleValues hands the current text, not an index, to the
    // scheduler. Changing the wording here changes what the scheduler receives.
    dayMode = comboBox(dateGroup, QStringLiteral("ComboBox%1").arg(comboBase),
                       {QStringLiteral("Every day"), QStringLiteral("Only selected days")},
                       QStringLiteral("Every day"), {10, 22, 239, 26});
    dayMode->setAccessibleName(QStringLiteral("Date Sattings"));
    // Four days go in the left column and three in the right. Saturday is d = 5, so column 1 and
    // row 1, which puts it at x = 12 + 122 = 134 and y = 54 + 19 = 73.
    for (int d = 0; d < 7; ++d) {
        const int column = d < 4 ? 0 : 1;
        const int row = d < 4 ? d : d - 4;
        days[size_t(d)] = checkBox(dateGroup, QStringLiteral("CheckBox%1").arg(firstDayBox + d),
                                   QString::fromLatin1(kDayNames[d]),
                                   {12 + column * 122, 54 + row * 19, 118, 19});
    }
    timeGroup = group(box, timeName, QStringLiteral("Time Settings"), {8, 184, 259, 64});
    // Hours and minutes are read back as text too, so the two-digit form is what scheduleValues
    // passes on. The preset "00" is the first entry of both lists.
    hours = comboBox(timeGroup, QStringLiteral("ComboBox%1").arg(comboBase + 1), numbers(0, 23, 2),
                     QStringLiteral("00"), {58, 26, 60, 26});
    minutes = comboBox(timeGroup, QStringLiteral("ComboBox%1").arg(comboBase + 2),
                       numbers(0, 59, 2), QStringLiteral("00"), {186, 26, 60, 26});
    // The labels come after the combo boxes because each is given its combo box as the last
    // argument.
    hoursLabel = label(timeGroup, n == 0 ? QStringLiteral("Label3") : QStringLiteral("Label7"),
                       QStringLiteral("Hours"), {10, 30, 46, 18}, hours);
    minutesLabel = label(timeGroup, n == 0 ? QStringLiteral("Label4") : QStringLiteral("Label8"),
                         QStringLiteral("Minutes"), {126, 30, 58, 18}, minutes);
}

// GroupBox4 is the page's frame and the other groups are its children, placed in three rows: the
// store path from y = 22, the two schedules from y = 112 and the remaining options from y = 376.
// The lowest ends at 478, inside the frame's 488.
void TForm1::buildSettingsPage() {
    GroupBox4 = group(TabControl1, QStringLiteral("GroupBox4"), QStringLiteral("Program settings"),
                      {8, 32, 595, 488});

    GroupBox2 = group(GroupBox4, QStringLiteral("GroupBox2"),
                      QStringLiteral("Configurations Store Settings"), {10, 22, 575, 84});
    Label5 = label(GroupBox2, QStringLiteral("Label5"),
                   QStringLiteral("Store each configuration file in a seperate folder to path:"),
                   {12, 22, 460, 18});
    Label1 = label(GroupBox2, QStringLiteral("Label1"), QStringLiteral("Path"), {12, 44, 440, 32});
    Label1->setStyleSheet(QStringLiteral("color: navy;"));
    // The text stays on one line, and the mouse selection enabled next lets the user copy it.
    Label1->setWordWrap(false);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BitBtn5 =
        button(GroupBox2, QStringLiteral("BitBtn5"), QStringLiteral("Browse"), {480, 40, 85, 27});
    Label1->setBuddy(BitBtn5);

    GroupBox5 = group(GroupBox4, QStringLiteral("GroupBox5"),
                      QStringLiteral("Download Scheduling Options"), {10, 112, 283, 258});
    // The last argument, 2, names the weekday boxes CheckBox2 to CheckBox8 and selects the first
    // set of names.
    buildScheduleGroup(GroupBox5, CheckBox1, GroupBox6, ComboBox2, DownloadDays, GroupBox7, Label3,
                       ComboBox3, Label4, ComboBox4, 2);
    GroupBox10 = group(GroupBox4, QStringLiteral("GroupBox10"),
                       QStringLiteral("Reboot Scheduling Options"), {302, 112, 283, 258});
    // Here 13 gives CheckBox13 to CheckBox19, leaving CheckBox12 free for the enable box of this
    // group.
    buildScheduleGroup(GroupBox10, CheckBox12, GroupBox11, ComboBox6, RebootDays, GroupBox12,
                       Label7, ComboBox7, Label8, ComboBox8, 13);

    GroupBox8 = group(GroupBox4, QStringLiteral("GroupBox8"), QStringLiteral("Other Settings"),
                      {10, 376, 300, 102});
    // scheduledRunNotStarted checks this box before it writes its log line, so the state of the
    // control itself counts there.
    CheckBox9 = checkBox(GroupBox8, QStringLiteral("CheckBox9"), QStringLiteral("Enable logging"),
                         {12, 24, 280, 22});
    CheckBox10 = checkBox(GroupBox8, QStringLiteral("CheckBox10"),
                          QStringLiteral("Start with Windows startup"), {12, 48, 280, 22});
    CheckBox11 = checkBox(GroupBox8, QStringLiteral("CheckBox11"),
                          QStringLiteral("Start minimized"), {12, 72, 280, 22});

    GroupBox3 = group(GroupBox4, QStringLiteral("GroupBox3"), QStringLiteral("Retries Settings"),
                      {318, 376, 267, 102});
    // The list has to agree with the "(2-15)" in the label text below; both retry boxes start at
    // the lowest value.
    ComboBox1 = comboBox(GroupBox3, QStringLiteral("ComboBox1"), numbers(2, 15, 1),
                         QStringLiteral("2"), {192, 26, 62, 26});
    ComboBox5 = comboBox(GroupBox3, QStringLiteral("ComboBox5"), numbers(2, 15, 1),
                         QStringLiteral("2"), {192, 62, 62, 26});
    Label2 = label(GroupBox3, QStringLiteral("Label2"), QStringLiteral("Download retries  (2-15):"),
                   {12, 30, 178, 18}, ComboBox1);
    Label6 = label(GroupBox3, QStringLiteral("Label6"), QStringLiteral("Reboot retries  (2-15):"),
                   {12, 66, 178, 18}, ComboBox5);

    // These two belong to the settings page but are children of TabControl1, in the row the host
    // page uses for Add, Edit and Delete.
    BitBtn8 = button(TabControl1, QStringLiteral("BitBtn8"), QStringLiteral("Save settings"),
                     {8, 528, 115, 27});
    BitBtn9 = button(TabControl1, QStringLiteral("BitBtn9"), QStringLiteral("Load settings"),
                     {128, 528, 115, 27});
}

// The log is a model with a read-only view on it. The window owns the model and the group box owns
// the view, since setModel does not take ownership. Code that adds log lines refreshes the table
// through LogTable, as scheduledRunNotStarted does with reload.
void TForm1::buildLogPage() {
    GroupBox9 = group(TabControl1, QStringLiteral("GroupBox9"), QStringLiteral("Log table"),
                      {8, 32, 595, 491});
    LogTable = new LogTableModel(this);
    StringGrid2 = named(new QTableView(GroupBox9), QStringLiteral("StringGrid2"));
    StringGrid2->setAccessibleName(QStringLiteral("Log table"));
    // The model has to be set before the column widths below: the header has no sections until
    // then, and a width for a section that does not exist is ignored.
    StringGrid2->setModel(LogTable);
    StringGrid2->setGeometry(10, 24, 575, 457);
    StringGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With no horizontal scroll bar and no eliding, a text wider than its column is simply cut off
    // at the edge.
    StringGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid2->setWordWrap(false);
    StringGrid2->setTextElideMode(Qt::ElideNone);
    StringGrid2->verticalHeader()->setVisible(false);
    // Fixed keeps the user from resizing rows, so they stay at the 18 pixels set next.
    StringGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid2->verticalHeader()->setDefaultSectionSize(18);
    StringGrid2->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid2->horizontalHeader()->setHighlightSections(false);
    StringGrid2->setColumnWidth(0, 76);
    StringGrid2->setColumnWidth(1, 64);
    // The last column takes the width the others leave.
    StringGrid2->horizontalHeader()->setStretchLastSection(true);
    BitBtn7 =
        button(TabControl1, QStringLiteral("BitBtn7"), QStringLiteral("Clear"), {8, 528, 75, 27});
}

// These controls are children of the window rather than of TabControl1, so they do not depend on
// the chosen page. Image1 is created first because later siblings are stacked above earlier ones;
// created last, it would cover the buttons.
void TForm1::buildBottomRow() {
    Image1 = named(new QLabel(this), QStringLiteral("Image1"));
    Image1->setGeometry(0, 577, 611, 41);
    // The strip is drawn at the label's size, so the geometry must be set before this line.
    Image1->setPixmap(strip(Image1->size()));

    BitBtn10 =
        button(this, QStringLiteral("BitBtn10"), QStringLiteral("Reboot"), {364, 584, 75, 27});
    BitBtn6 = button(this, QStringLiteral("BitBtn6"), QStringLiteral("BackUp"), {444, 584, 75, 27});
    BitBtn3 = button(this, QStringLiteral("BitBtn3"), QStringLiteral("Close"), {524, 584, 75, 27});

    Memo2 = named(new QPlainTextEdit(this), QStringLiteral("Memo2"));
    Memo2->setGeometry(108, 586, 25, 25);
    Memo2->setFocusPolicy(Qt::NoFocus);
    Memo2->setReadOnly(true);
    Memo2->hide();
    Button1 = button(this, QStringLiteral("Button1"), QStringLiteral("Button1"), {8, 584, 49, 25});
    Button2 = button(this, QStringLiteral("Button2"), QStringLiteral("Button2"), {58, 584, 49, 25});
    Button3 =
        button(this, QStringLiteral("Button3"), QStringLiteral("Button3"), {140, 584, 49, 25});
    // An explicit hide() is needed because showing the window would otherwise show its children.
    // Button2Click does not need a visible button: BitBtn9Click and the host dialog call it as a
    // plain method to refresh the host list.
    for (QPushButton* hidden : {Button1, Button2, Button3})
        hidden->hide();

    // A plain widget with two labels, ending exactly at the window's lower edge (619 + 21 = 640).
    StatusBar1 = named(new QWidget(this), QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 619, 611, 21);
    // Without this a child widget lets its parent's background show through.
    StatusBar1->setAutoFillBackground(true);
    StatusPanel0 = named(new QLabel(StatusBar1), QStringLiteral("StatusPanel0"));
    StatusPanel0->setGeometry(2, 1, 546, 19);
    StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusPanel1 =
        named(new QLabel(QStringLiteral(" Err:"), StatusBar1), QStringLiteral("StatusPanel1"));
    StatusPanel1->setGeometry(550, 1, 59, 19);
    StatusPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

// One set of actions serves three places: the tray icon's menu, the window's context menu and the
// window's keyboard shortcuts. Restore and Hide both start enabled here; HideItem1Click and
// RestoreItem1Click then keep just one of them enabled.
void TForm1::buildPopupMenu() {
    PopupMenu1 = named(new QMenu(this), QStringLiteral("PopupMenu1"));
    BackUp1 = PopupMenu1->addAction(QStringLiteral("BackUp All"));
    BackUp1->setObjectName(QStringLiteral("BackUp1"));
    RebootAll1 = PopupMenu1->addAction(QStringLiteral("Reboot All"));
    RebootAll1->setObjectName(QStringLiteral("RebootAll1"));
    PopupMenu1->addSeparator();
    RestoreItem1 = PopupMenu1->addAction(QStringLiteral("&Restore"));
    RestoreItem1->setObjectName(QStringLiteral("RestoreItem1"));
    RestoreItem1->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    RestoreItem1->setStatusTip(QStringLiteral("Restore this application"));
    RestoreItem1->setToolTip(QStringLiteral("Restore this application"));
    HideItem1 = PopupMenu1->addAction(QStringLiteral("&Hide"));
    HideItem1->setObjectName(QStringLiteral("HideItem1"));
    HideItem1->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    HideItem1->setStatusTip(QStringLiteral("Hide this application"));
    HideItem1->setToolTip(QStringLiteral("Hide this application"));
    PopupMenu1->addSeparator();
    FileExitItem1 = PopupMenu1->addAction(QStringLiteral("E&xit"));
    FileExitItem1->setObjectName(QStringLiteral("FileExitItem1"));
    FileExitItem1->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    FileExitItem1->setStatusTip(QStringLiteral("Exit this application"));
    FileExitItem1->setToolTip(QStringLiteral("Exit this application"));
    // QMenu does not show the tool tips of its actions unless told to.
    PopupMenu1->setToolTipsVisible(true);
    // The menu's shortcuts work while the focus is in the main window, and the
    // menu is the window's context menu.
    addActions({BackUp1, RebootAll1, RestoreItem1, HideItem1, FileExitItem1});
    for (QAction* action : actions())
        action->setShortcutContext(Qt::WindowShortcut);
    // With this policy a right click emits customContextMenuRequested instead of calling
    // contextMenuEvent.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a position relative to the window, while popup() expects screen
    // coordinates. popup() returns at once, so the handler does not block while the menu is open.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
}

} // namespace cfgvault

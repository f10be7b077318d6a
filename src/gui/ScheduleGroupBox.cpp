/*
 * Builds the controls of one schedule and turns changes of them into SettingChange objects, which
 * leave only through the m_apply callback. User actions arrive as Qt signals and run inside
 * guarded(); the load methods set the same controls from code, where combo box texts are set
 * without a write and check boxes go through setCheckedFromProgram, which calls the handler
 * directly. The enable box and the day mode's text together decide which controls are enabled, so
 * a load must set the text first. Listeners hear of changes through changed() and timeChanged().
 */
#include "gui/ScheduleGroupBox.h"

#include "gui/ErrorGuard.h"
#include "gui/WidgetBuilders.h"
#include "model/SettingChange.h"
#include "store/WholeNumber.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace cfgvault {

using namespace widgets;

namespace {

// Both the item offered and the text setControlsEnabled compares with. The text itself is what
// gets stored, so with another wording here, values stored earlier would count as selected days.
const QString EveryDay = QStringLiteral("Every day");

bool convertsToOne(const QString& text) {
    return strToInt(text) == 1;
}

// Both ends are included and padded to two digits: numbers(0, 23) gives "00" to "23".
QStringList numbers(int from, int to) {
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return list;
}

} // namespace

ScheduleGroupBox::ScheduleGroupBox(QWidget* parent, const QString& run, const QString& title,
                                   QRect geometry, const QString& prefix, ApplyChange apply)
    : QGroupBox(title, parent), m_prefix(prefix), m_apply(std::move(apply)) {
    setObjectName(run + QStringLiteral("ScheduleGroup"));
    setAccessibleName(title);
    setGeometry(geometry);
    // The controls must exist before connectHandlers uses their pointers. Connecting afterwards
    // also keeps the defaults set while building from reaching any handler.
    build(run);
    connectHandlers();
}

void ScheduleGroupBox::build(const QString& run) {
    m_enable = checkBox(this, run + QStringLiteral("ScheduleCheck"),
                        QStringLiteral("Enable Scheduling option"), {12, 22, 240, 20});
    m_dateGroup = group(this, run + QStringLiteral("DateGroup"), QStringLiteral("Date Sattings"),
                        {8, 46, 259, 134});
    m_dayMode = comboBox(m_dateGroup, run + QStringLiteral("DaysCombo"),
                         {EveryDay, QStringLiteral("Only selected days")},
                         settingDefault(m_prefix + SettingNames::DayMode), {10, 22, 239, 26});
    m_dayMode->setAccessibleName(QStringLiteral("Date Sattings"));
    // The first four days fill the left column and the other three the right one. For d = 5 the
    // column is 1 and the row 1, which puts the box at x = 12 + 122 = 134 and y = 54 + 19 = 73.
    for (size_t d = 0; d < m_days.size(); ++d) {
        const int column = d < 4 ? 0 : 1;
        const int row = d < 4 ? int(d) : int(d) - 4;
        // The same string is the caption, part of the object name and, after the prefix, the
        // stored value's name, so a new caption needs a string of its own.
        const QString day = SettingNames::Days[d];
        m_days[d] = checkBox(m_dateGroup, run + day + QStringLiteral("Check"), day,
                             {12 + column * 122, 54 + row * 19, 118, 19});
    }
    m_timeGroup = group(this, run + QStringLiteral("TimeGroup"), QStringLiteral("Time Settings"),
                        {8, 184, 259, 64});
    m_hours = comboBox(m_timeGroup, run + QStringLiteral("HourCombo"), numbers(0, 23),
                       settingDefault(m_prefix + SettingNames::Hours), {58, 26, 60, 26});
    m_minutes = comboBox(m_timeGroup, run + QStringLiteral("MinuteCombo"), numbers(0, 59),
                         settingDefault(m_prefix + SettingNames::Minutes), {186, 26, 60, 26});
    // The labels come after the combo boxes because each is handed its box, which must exist by
    // then.
    m_hoursLabel = label(m_timeGroup, run + QStringLiteral("HourLabel"), QStringLiteral("Hours"),
                         {10, 30, 46, 18}, m_hours);
    m_minutesLabel = label(m_timeGroup, run + QStringLiteral("MinuteLabel"),
                           QStringLiteral("Minutes"), {126, 30, 58, 18}, m_minutes);
}

void ScheduleGroupBox::connectHandlers() {
    auto guardedCall = [this](std::function<void()> handler) {
        // The handler is captured by value since it outlives this method, and window() is asked
        // for at the time of the call.
        return [this, handler] { guarded(window(), handler); };
    };
    // A combo box's handler runs on the user's action only: picking an item or
    // editing the text, once per change.
    auto onUserChange = [&](QComboBox* box, std::function<void()> handler) {
        const auto run = guardedCall(std::move(handler));
        connect(box, &QComboBox::textActivated, this, run);
        // Neither of the two signals fires for setEditText, so loading or clearing a text writes
        // nothing. lineEdit() is null for a combo box that is not editable.
        connect(box->lineEdit(), &QLineEdit::textEdited, this, run);
    };

    // Connected ahead of timeChanged and changed: Qt calls slots in the order of connection, so on
    // a click the new flag has been handed to m_apply before listeners hear of it.
    connect(m_enable, &QCheckBox::toggled, this, guardedCall([this] { applyEnabled(); }));
    for (size_t d = 0; d < m_days.size(); ++d) {
        connect(m_days[d], &QCheckBox::toggled, this,
                guardedCall([this, d] { writeFlag(m_prefix + SettingNames::Days[d], m_days[d]); }));
    }
    onUserChange(m_dayMode, [this] { applyDayMode(); });
    onUserChange(m_hours, [this] { writeText(m_prefix + SettingNames::Hours, m_hours); });
    onUserChange(m_minutes, [this] { writeText(m_prefix + SettingNames::Minutes, m_minutes); });

    // Unlike textEdited, editTextChanged also fires when code sets a different text, so loadTime
    // and clearFields reach these listeners too.
    for (QComboBox* box : {m_hours, m_minutes})
        connect(box, &QComboBox::editTextChanged, this, &ScheduleGroupBox::timeChanged);
    connect(m_enable, &QCheckBox::toggled, this, &ScheduleGroupBox::timeChanged);
    for (QComboBox* box : {m_dayMode, m_hours, m_minutes})
        connect(box, &QComboBox::editTextChanged, this, &ScheduleGroupBox::changed);
    connect(m_enable, &QCheckBox::toggled, this, &ScheduleGroupBox::changed);
    for (QCheckBox* day : m_days)
        connect(day, &QCheckBox::toggled, this, &ScheduleGroupBox::changed);
}

void ScheduleGroupBox::setCheckedFromProgram(QCheckBox* box, bool checked) {
    if (box->isChecked() == checked)
        return;
    {
        // With the signal blocked, the handler is called directly below instead of through
        // guarded(), so its exception travels up to the caller.
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    // The blocker also held back the connected changed(), so it is emitted by hand, here before
    // the handler runs.
    emit changed();
    if (box == m_enable) {
        applyEnabled();
        return;
    }
    for (size_t d = 0; d < m_days.size(); ++d) {
        if (box == m_days[d])
            writeFlag(m_prefix + SettingNames::Days[d], box);
    }
}

void ScheduleGroupBox::loadTime(const ScheduleSettings& stored) {
    m_hours->setEditText(stored.hours);
    m_minutes->setEditText(stored.minutes);
}

void ScheduleGroupBox::loadDays(const ScheduleSettings& stored) {
    for (size_t d = 0; d < m_days.size(); ++d) {
        // A value that throws ends the loop midway: if the fourth day fails, the first three are
        // already set.
        if (convertsToOne(stored.days[d]))
            setCheckedFromProgram(m_days[d], true);
    }
}

void ScheduleGroupBox::loadEnabled(const ScheduleSettings& stored) {
    // The day mode comes before the enable box: the box's handler enables the
    // weekday boxes by the day mode's text.
    m_dayMode->setEditText(stored.dayMode);
    if (convertsToOne(stored.scheduling)) {
        setCheckedFromProgram(m_enable, true);
        // Needed when the box was ticked already: setCheckedFromProgram then returns early and
        // applyEnabled does not run.
        m_silentErrors = true;
    } else {
        // The loader only ever disables here; enabling is the enable box's.
        setControlsEnabled(false);
        m_silentErrors = false;
    }
}

void ScheduleGroupBox::clearFields() {
    for (QComboBox* box : {m_dayMode, m_hours, m_minutes})
        box->setEditText(QString());
    for (QCheckBox* day : m_days) {
        // Blocked so that unticking writes no flags. This also holds back changed() for these
        // boxes; SettingsPage emits scheduleChanged itself after clearing both groups.
        const QSignalBlocker blocker(day);
        day->setChecked(false);
    }
}

ScheduleSettings ScheduleGroupBox::settings() const {
    const auto flag = [](const QCheckBox* box) {
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    };
    // Texts are taken as they stand, unchecked, so hours and minutes may be empty after
    // clearFields. Flags use the "1" and "0" that convertsToOne reads back.
    ScheduleSettings schedule;
    schedule.scheduling = flag(m_enable);
    schedule.dayMode = m_dayMode->currentText();
    for (size_t d = 0; d < schedule.days.size(); ++d)
        schedule.days[d] = flag(m_days[d]);
    schedule.hours = m_hours->currentText();
    schedule.minutes = m_minutes->currentText();
    return schedule;
}

void ScheduleGroupBox::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_dayMode, m_hours, m_minutes, m_hoursLabel,
                                                      m_minutesLabel})
        w->setEnabled(enabled);
    // The weekday boxes count only when the day mode is not "Every day".
    const bool selectedDays = enabled && m_dayMode->currentText() != EveryDay;
    for (QCheckBox* day : m_days)
        day->setEnabled(selectedDays);
}

void ScheduleGroupBox::applyDayMode() {
    // The user can edit the day mode only while it is enabled, so true changes nothing for the
    // combo boxes; the call is there to recompute the weekday boxes from the new text.
    setControlsEnabled(true);
    writeText(m_prefix + SettingNames::DayMode, m_dayMode);
}

void ScheduleGroupBox::applyEnabled() {
    const bool enabled = m_enable->isChecked();
    // The flag and the enabled states are set before the write, so they match the box even if
    // m_apply throws.
    m_silentErrors = enabled;
    setControlsEnabled(enabled);
    writeFlag(m_prefix + SettingNames::Scheduling, m_enable);
}

void ScheduleGroupBox::writeFlag(const QString& name, const QCheckBox* box) {
    m_apply(SettingChange::ofFlag(name, box->isChecked()));
}

void ScheduleGroupBox::writeText(const QString& name, const QComboBox* box) {
    // Runs on every edit, so half-typed text reaches m_apply as well.
    m_apply(SettingChange::ofStored(name, box->currentText()));
}

} // namespace cfgvault

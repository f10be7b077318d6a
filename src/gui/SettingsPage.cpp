#include "gui/SettingsPage.h"

#include "gui/ErrorGuard.h"
#include "gui/ScheduleGroupBox.h"
#include "gui/WidgetBuilders.h"
#include "model/HostSecrets.h"
#include "model/ProxyPassword.h"
#include "model/ProxySetting.h"
#include "model/SettingChange.h"
#include "model/SettingsRepository.h"
#include "platform/DateTimePatternCheck.h"
#include "platform/UrlCredentials.h"
#include "store/WholeNumber.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace cfgvault {

using namespace widgets;

namespace {

// The page lies below the tab strip, where the pages' controls begin.
constexpr int PageTop = 32;

bool convertsToOne(const QString& text) {
    return strToInt(text) == 1;
}

} // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsPage"));
    setGeometry(0, PageTop, parent->width(), parent->height() - PageTop);
    build();
    connectHandlers();
}

SettingsPage::~SettingsPage() = default;

// ---------------------------------------------------------------------------
// The controls, in the order the keyboard visits them

void SettingsPage::build() {
    m_settingsGroup = group(this, QStringLiteral("settingsGroup"),
                            QStringLiteral("Program settings"), {8, 0, 595, 488 + AddedHeight});
    buildStoreFolderGroup(m_settingsGroup);
    const auto apply = [this](const SettingChange& change) { applyChange(change); };
    m_backupSchedule = new ScheduleGroupBox(m_settingsGroup, QStringLiteral("backup"),
                                            QStringLiteral("Download Scheduling Options"),
                                            {10, 86, 283, 258}, SettingNames::BackupPrefix, apply);
    m_rebootSchedule = new ScheduleGroupBox(m_settingsGroup, QStringLiteral("reboot"),
                                            QStringLiteral("Reboot Scheduling Options"),
                                            {302, 86, 283, 258}, SettingNames::RebootPrefix, apply);
    buildOtherSettingsGroup(m_settingsGroup);
    buildRetriesGroup(m_settingsGroup);

    m_saveSettingsButton =
        button(this, QStringLiteral("saveSettingsButton"), QStringLiteral("Save settings"),
               {8, 528 + AddedHeight - PageTop, 115, 27});
    m_loadSettingsButton =
        button(this, QStringLiteral("loadSettingsButton"), QStringLiteral("Load settings"),
               {128, 528 + AddedHeight - PageTop, 115, 27});
    buildAttemptDeadlineRow();
    buildProxyRow(m_settingsGroup);
    buildHookRows(m_settingsGroup);
    buildTimeFormatRow(m_settingsGroup);
    buildSecretsRow(m_settingsGroup);
    buildHistoryRemoteRow(m_settingsGroup);
}

void SettingsPage::buildStoreFolderGroup(QWidget* box) {
    m_storeFolderGroup = group(box, QStringLiteral("storeFolderGroup"),
                               QStringLiteral("Configurations Store Settings"), {10, 22, 575, 58});
    m_storeFolderCaption =
        label(m_storeFolderGroup, QStringLiteral("storeFolderCaption"),
              QStringLiteral("Store each configuration file in a seperate folder to path:"),
              {12, 18, 460, 18});
    m_storeFolderLabel = label(m_storeFolderGroup, QStringLiteral("storeFolderLabel"),
                               QStringLiteral("Path"), {12, 36, 440, 18});
    m_storeFolderLabel->setStyleSheet(QStringLiteral("color: navy;"));
    m_storeFolderLabel->setWordWrap(false);
    m_storeFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_browseButton = button(m_storeFolderGroup, QStringLiteral("browseButton"),
                            QStringLiteral("Browse"), {480, 22, 85, 27});
    m_storeFolderLabel->setBuddy(m_browseButton);
}

void SettingsPage::buildOtherSettingsGroup(QWidget* box) {
    m_otherSettingsGroup = group(box, QStringLiteral("otherSettingsGroup"),
                                 QStringLiteral("Other Settings"), {10, 350, 300, 110});
    // Five boxes where four were: closer rows, the group keeps its height.
    m_loggingCheck = checkBox(m_otherSettingsGroup, QStringLiteral("loggingCheck"),
                              QStringLiteral("Enable logging"), {12, 16, 280, 18});
    m_startWithSessionCheck =
        checkBox(m_otherSettingsGroup, QStringLiteral("startWithSessionCheck"),
                 QStringLiteral("Start with Windows startup"), {12, 34, 280, 18});
    m_startMinimizedCheck = checkBox(m_otherSettingsGroup, QStringLiteral("startMinimizedCheck"),
                                     QStringLiteral("Start minimized"), {12, 52, 280, 18});
    m_keepHistoryCheck = checkBox(m_otherSettingsGroup, QStringLiteral("keepHistoryCheck"),
                                  QStringLiteral("Keep every version"), {12, 70, 280, 18});
    m_changeNoticesCheck =
        checkBox(m_otherSettingsGroup, QStringLiteral("changeNoticesCheck"),
                 QStringLiteral("Notify when a configuration changes"), {12, 88, 280, 18});
}

void SettingsPage::buildRetriesGroup(QWidget* box) {
    m_retriesGroup = group(box, QStringLiteral("retriesGroup"), QStringLiteral("Retries Settings"),
                           {318, 350, 267, 110});
    const struct {
        QComboBox** box;
        const char* name;
        QString caption;
        QString storedName;
        QStringList items; // none: the setting's range
    } rows[] = {
        {&m_backupRetriesCombo,
         "backupRetries",
         QStringLiteral("Download retries  (%1-%2):"),
         SettingNames::BackupRetries,
         {}},
        {&m_rebootRetriesCombo,
         "rebootRetries",
         QStringLiteral("Reboot retries  (%1-%2):"),
         SettingNames::RebootRetries,
         {}},
        {&m_hostsAtOnceCombo,
         "hostsAtOnce",
         QStringLiteral("Hosts at once  (%1-%2):"),
         SettingNames::HostsAtOnce,
         {}},
        {&m_keepDaysCombo,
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
        *row.box = comboBox(m_retriesGroup, name + QStringLiteral("Combo"),
                            ranged ? rule.offeredNumbers() : row.items, rule.defaultText(),
                            {192, top, 62, 22});
        const QString caption =
            ranged ? row.caption.arg(rule.minimum).arg(rule.maximum.value_or(rule.minimum))
                   : row.caption;
        label(m_retriesGroup, name + QStringLiteral("Label"), caption, {12, top + 2, 178, 18},
              *row.box);
        top += 23;
    }
}

// How runs reach the devices, below the groups: the store folder's group gave
// up the room its one-line path did not need.
void SettingsPage::buildProxyRow(QWidget* box) {
    m_proxyEdit = named(new QLineEdit(box), QStringLiteral("proxyEdit"));
    m_proxyEdit->setGeometry(222, 463, 363, 22);
    m_proxyEdit->setPlaceholderText(QStringLiteral("http://proxy.example:3128"));
    m_proxyEdit->setToolTip(QStringLiteral(
        "system: the proxy variables of the environment (http_proxy, https_proxy, all_proxy, "
        "no_proxy); none: no proxy; or the URL of the proxy for every device, "
        "http, https, socks4, socks4a, socks5 or socks5h://[user[:password]@]host[:port]"));
    label(box, QStringLiteral("proxyLabel"), QStringLiteral("Proxy  (system, none or a URL):"),
          {12, 465, 208, 18}, m_proxyEdit);
}

// The commands run after a run's events, below the proxy: one line each, as
// "cfgvault set hooks.…" takes them.
void SettingsPage::buildHookRows(QWidget* box) {
    const struct {
        QLineEdit** edit;
        const char* name;
        QString caption;
    } rows[] = {
        {&m_failureHookEdit, "failureHook", QStringLiteral("Hook on a failed host:")},
        {&m_changeHookEdit, "changeHook", QStringLiteral("Hook on a changed config:")},
        {&m_runHookEdit, "runHook", QStringLiteral("Hook after every run:")},
    };
    int top = 463 + 25;
    for (const auto& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        *row.edit = named(new QLineEdit(box), name + QStringLiteral("Edit"));
        (*row.edit)->setGeometry(222, top, 363, 22);
        (*row.edit)->setPlaceholderText(QStringLiteral("a command for /bin/sh; empty: none"));
        (*row.edit)->setToolTip(QStringLiteral(
            "Run in the store folder when the run is over, for at most 60 seconds, with the "
            "facts in CFGVAULT_ variables (CFGVAULT_ALIAS, CFGVAULT_REASON, CFGVAULT_FILE, ...); "
            "see the README"));
        label(box, name + QStringLiteral("Label"), row.caption, {12, top + 2, 208, 18}, *row.edit);
        top += 25;
    }
}

// The patterns of the log's dates and times and of day file names, side by
// side below the hooks, as "cfgvault set date-format" and "time-format" take them.
void SettingsPage::buildTimeFormatRow(QWidget* box) {
    const int top = 463 + 4 * 25;
    const struct {
        QLineEdit** edit;
        const char* name;
        QString caption;
        QString example;
        QRect labelGeometry;
        QRect editGeometry;
    } fields[] = {
        {&m_dateFormatEdit, "dateFormat", QStringLiteral("Date format:"),
         QStringLiteral("yyyy-MM-dd"), QRect(12, top + 2, 98, 18), QRect(112, top, 181, 22)},
        {&m_timeFormatEdit, "timeFormat", QStringLiteral("Time format:"),
         QStringLiteral("HH:mm:ss"), QRect(318, top + 2, 90, 18), QRect(410, top, 175, 22)},
    };
    for (const auto& field : fields) {
        const QString name = QString::fromLatin1(field.name);
        *field.edit = named(new QLineEdit(box), name + QStringLiteral("Edit"));
        (*field.edit)->setGeometry(field.editGeometry);
        (*field.edit)->setPlaceholderText(field.example);
        label(box, name + QStringLiteral("Label"), field.caption, field.labelGeometry, *field.edit);
    }
    m_dateFormatEdit->setToolTip(QStringLiteral(
        "The dates of the log and of day file names, a Qt date pattern: d, dd, M, MM, MMM, yy, "
        "yyyy; text in 'quotes'. A \"/\" becomes \"-\" in file names"));
    m_timeFormatEdit->setToolTip(QStringLiteral(
        "The times of the log, a Qt time pattern: H, HH (24 hours), h, hh with AP, mm, ss, t "
        "(time zone); text in 'quotes'"));
}

// Where the hosts' credentials are kept, below the hooks: shown, not chosen
// here, since a move of every host's secrets may fail and is all or nothing.
void SettingsPage::buildSecretsRow(QWidget* box) {
    m_secretsEdit = named(new QLineEdit(box), QStringLiteral("secretsEdit"));
    m_secretsEdit->setReadOnly(true);
    m_secretsEdit->setGeometry(222, 463 + 5 * 25, 363, 22);
    m_secretsEdit->setToolTip(
        QStringLiteral("keyring: the desktop's keyring keeps each host's user name and password; "
                       "store: the store keeps them, obfuscated only. \"cfgvault set secrets "
                       "keyring\" or \"store\" moves them."));
    label(box, QStringLiteral("secretsLabel"), QStringLiteral("Secrets kept in:"),
          {12, 463 + 5 * 25 + 2, 208, 18}, m_secretsEdit);
}

// Where the history is pushed after each backup run, below where secrets are
// kept. Its ssh key file and https user stay with "cfgvault set": most remotes
// need neither (the ssh agent, the URL's user), and the token is typed only
// where no field shows it.
void SettingsPage::buildHistoryRemoteRow(QWidget* box) {
    const int top = 463 + 6 * 25;
    m_historyRemoteEdit = named(new QLineEdit(box), QStringLiteral("historyRemoteEdit"));
    m_historyRemoteEdit->setGeometry(222, top, 363, 22);
    m_historyRemoteEdit->setPlaceholderText(QStringLiteral("git@git.example:backups/fw.git"));
    m_historyRemoteEdit->setToolTip(QStringLiteral(
        "Each backup run pushes the history's branch main there: an ssh URL (the ssh agent, the "
        "server in ~/.ssh/known_hosts), an https URL (token: \"cfgvault history token\"), "
        "git:// or a local path. A branch that has moved on is never overwritten; empty: none"));
    label(box, QStringLiteral("historyRemoteLabel"), QStringLiteral("History remote:"),
          {12, top + 2, 208, 18}, m_historyRemoteEdit);
}

// How long one attempt at a device may take, beside the settings file buttons:
// the groups above have no row to spare.
void SettingsPage::buildAttemptDeadlineRow() {
    const SettingRule& rule = settingRuleStoring(SettingNames::AttemptDeadline);
    m_attemptDeadlineCombo =
        comboBox(this, QStringLiteral("attemptDeadlineCombo"),
                 {QStringLiteral("60"), QStringLiteral("120"), QStringLiteral("300"),
                  QStringLiteral("600"), QStringLiteral("1800")},
                 rule.defaultText(), {523, 531 + AddedHeight - PageTop, 70, 22});
    label(this, QStringLiteral("attemptDeadlineLabel"),
          QStringLiteral("Attempt deadline  (seconds):"),
          {330, 533 + AddedHeight - PageTop, 190, 18}, m_attemptDeadlineCombo);
}

// ---------------------------------------------------------------------------
// Handlers

void SettingsPage::connectHandlers() {
    auto guardedCall = [this](std::function<void()> handler) {
        return [this, handler] { guarded(window(), handler); };
    };
    auto onClick = [&](QPushButton* button, void (SettingsPage::*request)()) {
        connect(button, &QPushButton::clicked, this, request);
    };
    auto onToggle = [&](QCheckBox* box, std::function<void()> handler) {
        connect(box, &QCheckBox::toggled, this, guardedCall(std::move(handler)));
    };
    // A combo box's handler runs on the user's action only: picking an item or
    // editing the text, once per change.
    auto onUserChange = [&](QComboBox* box, std::function<void()> handler) {
        const auto run = guardedCall(std::move(handler));
        connect(box, &QComboBox::textActivated, this, run);
        connect(box->lineEdit(), &QLineEdit::textEdited, this, run);
    };

    onClick(m_browseButton, &SettingsPage::browseRequested);
    onClick(m_saveSettingsButton, &SettingsPage::exportRequested);
    onClick(m_loadSettingsButton, &SettingsPage::importRequested);
    onToggle(m_loggingCheck, [this] {
        writeFlag(SettingNames::Logging, m_loggingCheck);
        emit runSettingsChanged();
    });
    onToggle(m_startWithSessionCheck,
             [this] { writeFlag(SettingNames::StartWithSession, m_startWithSessionCheck); });
    onToggle(m_startMinimizedCheck,
             [this] { writeFlag(SettingNames::StartMinimized, m_startMinimizedCheck); });
    onToggle(m_keepHistoryCheck, [this] {
        writeFlag(SettingNames::History, m_keepHistoryCheck);
        emit runSettingsChanged();
    });
    onToggle(m_changeNoticesCheck, [this] {
        writeFlag(SettingNames::NotifyChanges, m_changeNoticesCheck);
        emit runSettingsChanged();
    });
    onUserChange(m_keepDaysCombo, [this] {
        writeText(SettingNames::KeepDays, m_keepDaysCombo->currentText());
        emit runSettingsChanged();
    });
    for (QComboBox* retries : {m_backupRetriesCombo, m_rebootRetriesCombo}) {
        onUserChange(retries, [this] {
            onRetriesEdited();
            emit runSettingsChanged();
        });
    }
    onUserChange(m_hostsAtOnceCombo, [this] {
        writeText(SettingNames::HostsAtOnce, m_hostsAtOnceCombo->currentText());
    });
    // Runs read it from the store as they start.
    onUserChange(m_attemptDeadlineCombo, [this] {
        writeText(SettingNames::AttemptDeadline, m_attemptDeadlineCombo->currentText());
    });
    connect(m_proxyEdit, &QLineEdit::textEdited, this, guardedCall([this] { onProxyEdited(); }));
    // Runs read them from the store as they start.
    const std::pair<QLineEdit*, QString> hooks[] = {{m_failureHookEdit, SettingNames::HookFailure},
                                                    {m_changeHookEdit, SettingNames::HookChange},
                                                    {m_runHookEdit, SettingNames::HookRun}};
    for (const auto& hook : hooks) {
        QLineEdit* edit = hook.first;
        const QString storedName = hook.second;
        connect(edit, &QLineEdit::textEdited, this,
                guardedCall([this, edit, storedName] { writeText(storedName, edit->text()); }));
    }
    for (QLineEdit* edit : {m_dateFormatEdit, m_timeFormatEdit}) {
        connect(edit, &QLineEdit::textEdited, this,
                guardedCall([this, edit] { onTimeFormatEdited(edit); }));
    }
    // The next backup run reads it from the store; a password the field does
    // not show stays with the user who typed it.
    connect(m_historyRemoteEdit, &QLineEdit::textEdited, this, guardedCall([this] {
                const QString stored = SettingsRepository::read(SettingNames::HistoryRemote);
                const QString typed =
                    urlWithStoredPassword(m_historyRemoteEdit->text().trimmed(), stored);
                if (typed != stored)
                    writeText(SettingNames::HistoryRemote, typed);
            }));
    for (ScheduleGroupBox* schedule : {m_backupSchedule, m_rebootSchedule}) {
        connect(schedule, &ScheduleGroupBox::timeChanged, this, &SettingsPage::scheduleTimeChanged);
        connect(schedule, &ScheduleGroupBox::changed, this, &SettingsPage::scheduleChanged);
    }
}

// Through the same core call as "cfgvault set". A load shows what the store
// holds and writes nothing back; the setting's effect still happens (a stored
// "Start" registers the program now running).
void SettingsPage::applyChange(const SettingChange& change) {
    if (m_loadingStore)
        change.applyEffect();
    else
        change.apply();
}

void SettingsPage::writeFlag(const QString& name, const QCheckBox* box) {
    applyChange(SettingChange::ofFlag(name, box->isChecked()));
}

void SettingsPage::writeText(const QString& name, const QString& text) {
    applyChange(SettingChange::ofStored(name, text));
}

void SettingsPage::onRetriesEdited() {
    // Either box writes both values.
    writeText(SettingNames::BackupRetries, m_backupRetriesCombo->currentText());
    writeText(SettingNames::RebootRetries, m_rebootRetriesCombo->currentText());
}

// Written on every change, as the page's other settings, while the text is an
// allowed value: a typo never sends a run nowhere. The field shows no password:
// one the store holds for the same user stays.
void SettingsPage::onProxyEdited() {
    // The stored URL with its password put back: the field never shows it.
    const Result<QString> kept = ProxyPassword::withPassword();
    const QString stored = kept ? kept.value() : SettingsRepository::read(SettingNames::Proxy);
    const QString typed = ProxySetting::withStoredPassword(m_proxyEdit->text(), stored);
    if (ProxySetting::parse(typed) && typed != stored)
        writeText(SettingNames::Proxy, typed);
}

// Written on every change while the pattern can be used, as "cfgvault set" takes
// it: a pattern half typed never names a day file.
void SettingsPage::onTimeFormatEdited(QLineEdit* edit) {
    const bool date = edit == m_dateFormatEdit;
    const QString pattern = edit->text();
    if (!(date ? checkDatePattern(pattern) : checkTimePattern(pattern)))
        return;
    writeText(date ? SettingNames::DateFormat : SettingNames::TimeFormat, pattern);
    (date ? m_timeFormats.date : m_timeFormats.time) = pattern;
    emit runSettingsChanged();
}

// Sets a box's checked state from the program: when the state changes, its
// handler runs as for a user's click (and an error of the handler ends the caller).
void SettingsPage::setCheckedFromProgram(QCheckBox* box, bool checked) {
    if (box->isChecked() == checked)
        return;
    {
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    if (box == m_loggingCheck) {
        writeFlag(SettingNames::Logging, box);
        emit runSettingsChanged();
    } else if (box == m_startWithSessionCheck) {
        writeFlag(SettingNames::StartWithSession, box);
    } else if (box == m_startMinimizedCheck) {
        writeFlag(SettingNames::StartMinimized, box);
    } else if (box == m_keepHistoryCheck) {
        writeFlag(SettingNames::History, box);
        emit runSettingsChanged();
    } else if (box == m_changeNoticesCheck) {
        writeFlag(SettingNames::NotifyChanges, box);
        emit runSettingsChanged();
    }
}

// ---------------------------------------------------------------------------
// Loading

void SettingsPage::load(const Settings& stored) {
    // The boxes' handlers still do what is not a write of the store: enabled
    // states, the silent flags, the autostart entry of a stored "Start".
    const QScopedValueRollback<bool> loading(m_loadingStore, true); // also when a value ends it
    m_backupSchedule->loadTime(stored.backup);
    m_rebootSchedule->loadTime(stored.reboot);
    m_backupSchedule->loadDays(stored.backup);
    m_rebootSchedule->loadDays(stored.reboot);
    m_backupSchedule->loadEnabled(stored.backup);
    m_rebootSchedule->loadEnabled(stored.reboot);
    if (convertsToOne(stored.logging))
        setCheckedFromProgram(m_loggingCheck, true);
    if (convertsToOne(stored.startWithSession))
        setCheckedFromProgram(m_startWithSessionCheck, true);
    if (convertsToOne(stored.startMinimized))
        setCheckedFromProgram(m_startMinimizedCheck, true);
    m_backupRetriesCombo->setEditText(stored.backupRetries);
    m_rebootRetriesCombo->setEditText(stored.rebootRetries);
    m_hostsAtOnceCombo->setEditText(stored.hostsAtOnce);
    if (convertsToOne(stored.history) != m_keepHistoryCheck->isChecked())
        setCheckedFromProgram(m_keepHistoryCheck, convertsToOne(stored.history));
    m_keepDaysCombo->setEditText(stored.keepDays);
    if (convertsToOne(stored.notifyChanges) != m_changeNoticesCheck->isChecked())
        setCheckedFromProgram(m_changeNoticesCheck, convertsToOne(stored.notifyChanges));
    m_attemptDeadlineCombo->setEditText(stored.attemptDeadline);
    m_proxyEdit->setText(ProxySetting::shown(stored.proxy));
    m_secretsEdit->setText(HostSecrets::placeShown(stored.secrets));
    m_historyRemoteEdit->setText(urlWithoutPassword(stored.historyRemote));
    const std::pair<QLineEdit*, QString> hooks[] = {{m_failureHookEdit, stored.hookFailure},
                                                    {m_changeHookEdit, stored.hookChange},
                                                    {m_runHookEdit, stored.hookRun}};
    for (const auto& [edit, command] : hooks) {
        edit->setText(command);
        edit->setCursorPosition(0); // a long command shows from its start
    }
    m_dateFormatEdit->setText(stored.dateFormat);
    m_timeFormatEdit->setText(stored.timeFormat);
    m_timeFormats = DateTimeFormats{.date = stored.dateFormat, .time = stored.timeFormat}.usable();
}

void SettingsPage::showStorePath(const QString& path) {
    // The path itself is this platform's short form; a long one is elided in the
    // middle, the whole path stays in the tooltip.
    m_storeFolderLabel->setText(m_storeFolderLabel->fontMetrics().elidedText(
        path, Qt::ElideMiddle, m_storeFolderLabel->width() - 4));
    m_storeFolderLabel->setToolTip(path);
    m_storeFolderLabel->setAccessibleName(path);
}

void SettingsPage::clearScheduleFields() {
    m_backupSchedule->clearFields();
    m_rebootSchedule->clearFields();
    emit scheduleChanged();
}

// ---------------------------------------------------------------------------
// What the runs and the scheduler read

ScheduleGroupBox* SettingsPage::scheduleGroup(RunKind kind) const {
    return kind == RunKind::Backup ? m_backupSchedule : m_rebootSchedule;
}

ScheduleSettings SettingsPage::schedule(RunKind kind) const {
    return scheduleGroup(kind)->settings();
}

bool SettingsPage::silentErrors(RunKind kind) const {
    return scheduleGroup(kind)->silentErrors();
}

QString SettingsPage::retriesText(RunKind kind) const {
    return (kind == RunKind::Backup ? m_backupRetriesCombo : m_rebootRetriesCombo)->currentText();
}

bool SettingsPage::logging() const {
    return m_loggingCheck->isChecked();
}

bool SettingsPage::keepHistory() const {
    return m_keepHistoryCheck->isChecked();
}

bool SettingsPage::changeNotices() const {
    return m_changeNoticesCheck->isChecked();
}

int SettingsPage::keepDays() const {
    return int(
        settingRuleStoring(SettingNames::KeepDays).usableNumber(m_keepDaysCombo->currentText()));
}

int SettingsPage::hostsAtOnce() const {
    return int(settingRuleStoring(SettingNames::HostsAtOnce)
                   .usableNumber(m_hostsAtOnceCombo->currentText()));
}

} // namespace cfgvault

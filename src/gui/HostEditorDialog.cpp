/*
 * Edits one Host in a modal form and hands the result back through signals; nothing here writes to
 * the store. open() fills the fields and blocks until the dialog closes, while button clicks and
 * edits reach the handlers through guarded connections. Each user edit goes through
 * onFieldEdited() and compareWith(), which rebuild a Host from the fields with editedHost() and
 * enable Ping, BackUp and Reboot only if it equals the selected host. Three remembered hosts drive
 * this: m_selected to compare with, m_opened for values without a field, and m_stored for the pin
 * and its address.
 */
#include "gui/HostEditorDialog.h"

#include "device/DeviceKinds.h"
#include "device/HostPing.h"
#include "device/PublicKeyPin.h"
#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "gui/WidgetBuilders.h"
#include "model/HostFieldRules.h"
#include "runs/CertificateChanges.h"
#include "store/StoreText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtConcurrent>

namespace cfgvault {

using namespace widgets;

namespace {

const QString PingHint =
    QStringLiteral("Your can save a host properties and check the host with the Ping button");

// Places one row of the properties group. The caption starts 4 pixels below the edit's top, which
// centres its 20 pixels on the edit's 27: with top 26 the edit spans 26 to 53 and the caption 30
// to 50.
QLineEdit* field(QWidget* parent, const QString& name, const QString& caption, int top) {
    auto* edit = named(new QLineEdit(parent), name);
    edit->setGeometry(190, top, 250, 27);
    label(parent, name + QStringLiteral("Label"), caption, {14, top + 4, 170, 20}, edit);
    return edit;
}

QString flagText(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// Whether two hosts are the same for the per-host buttons: an absent kind is
// the first, and what a kind notes of its host is no field of the editor.
bool sameHost(Host a, Host b) {
    // Both hosts are by-value copies, so evening out their kinds here leaves the caller's hosts
    // untouched.
    a.kind = DeviceKinds::of(a.kind).word;
    b.kind = DeviceKinds::of(b.kind).word;
    a.kindState = b.kindState;
    return a == b;
}

} // namespace

// The controls must exist before the handlers are connected, because connectHandlers()
// dereferences them.
HostEditorDialog::HostEditorDialog(QWidget* parent) : QDialog(parent) {
    buildWindow();
    connectHandlers();
}

void HostEditorDialog::buildWindow() {
    setObjectName(QStringLiteral("hostEditor"));
    setWindowTitle(QStringLiteral("Add Host"));
    setModal(true);
    // With CustomizeWindowHint the title bar gets only the parts listed here, so there is no
    // minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Everything is placed by absolute coordinates: the groups span 8 + 454 + 8 = 470 pixels
    // across, and downwards they cover 8 to 286, 292 to 352 and 358 to 484, with the buttons
    // below. A new row means moving all that lies under it and raising this height.
    setFixedSize(470, 592);

    m_propertiesGroup = group(this, QStringLiteral("propertiesGroup"),
                              QStringLiteral("Host properties"), {8, 8, 454, 278});
    m_hostEdit = field(m_propertiesGroup, QStringLiteral("hostEdit"),
                       QStringLiteral("IP Address / DNS Name"), 26);
    m_aliasEdit = field(m_propertiesGroup, QStringLiteral("aliasEdit"),
                        QStringLiteral("Device Name / Alias"), 58);
    m_userEdit =
        field(m_propertiesGroup, QStringLiteral("userEdit"), QStringLiteral("User Name"), 90);
    m_passwordEdit =
        field(m_propertiesGroup, QStringLiteral("passwordEdit"), QStringLiteral("Password"), 122);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // A command that prints the password at each attempt, instead of keeping it.
    m_passwordCommandEdit = field(m_propertiesGroup, QStringLiteral("passwordCommandEdit"),
                                  QStringLiteral("Password Command"), 154);
    m_passwordCommandEdit->setPlaceholderText(QStringLiteral("pass show fw1"));
    // This box has to be editable: open() writes any status text into it with setEditText(), and
    // connectHandlers() uses its lineEdit(), which is null for a box that is not editable.
    m_statusCombo = comboBox(m_propertiesGroup, QStringLiteral("statusCombo"),
                             {QStringLiteral("OFF"), QStringLiteral("ON")}, QStringLiteral("ON"),
                             {190, 186, 100, 27});
    label(m_propertiesGroup, QStringLiteral("statusLabel"), QStringLiteral("Status"),
          {14, 190, 170, 20}, m_statusCombo);
    m_deviceCombo = named(new QComboBox(m_propertiesGroup), QStringLiteral("deviceCombo"));
    showKinds();
    m_deviceCombo->setGeometry(346, 186, 100, 27);
    label(m_propertiesGroup, QStringLiteral("deviceLabel"), QStringLiteral("Device"),
          {298, 190, 46, 20}, m_deviceCombo);
    m_httpsCheck = checkBox(m_propertiesGroup, QStringLiteral("httpsCheck"),
                            QStringLiteral("HTTPS"), {190, 220, 110, 22});
    m_rebootCheck = checkBox(m_propertiesGroup, QStringLiteral("rebootCheck"),
                             QStringLiteral("REBOOT"), {310, 220, 120, 22});

    m_pingGroup =
        group(this, QStringLiteral("pingGroup"), QStringLiteral("Ping"), {8, 292, 454, 60});
    m_pingLabel = named(new QLabel(PingHint, m_pingGroup), QStringLiteral("pingLabel"));
    m_pingLabel->setGeometry(8, 26, 438, 22);
    m_pingLabel->setAlignment(Qt::AlignCenter);
    m_pingLabel->setStyleSheet(QStringLiteral("color: blue;"));

    // Creates m_trustButton too, so it has to come before the loop at the end that uses that
    // button.
    buildCertificateGroup();

    m_rebootButton =
        button(this, QStringLiteral("rebootButton"), QStringLiteral("Reboot"), {8, 492, 82, 27});
    m_backupButton =
        button(this, QStringLiteral("backupButton"), QStringLiteral("BackUp"), {94, 492, 82, 27});
    m_pingButton = button(this, QStringLiteral("pingButton"), QStringLiteral("  Ping    "),
                          {180, 492, 82, 27});
    m_changesHint = named(new QLabel(QStringLiteral("For activate buttons, you need save sattings "
                                                    "or undo all changes!"),
                                     this),
                          QStringLiteral("changesHint"));
    m_changesHint->setGeometry(270, 488, 192, 40);
    m_changesHint->setWordWrap(true);
    m_changesHint->setStyleSheet(QStringLiteral("color: red;"));
    m_changesHint->hide();

    m_saveButton =
        button(this, QStringLiteral("saveButton"), QStringLiteral("Save"), {290, 554, 82, 27});
    m_closeButton =
        button(this, QStringLiteral("closeButton"), QStringLiteral("Close"), {380, 554, 82, 27});
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would then click one of them. Add any new button to this list.
    for (QPushButton* b :
         {m_closeButton, m_saveButton, m_pingButton, m_rebootButton, m_backupButton, m_trustButton})
        b->setAutoDefault(false);
}

// The HTTPS key: fingerprints in read-only fields, so that they can be copied
// and compared with the one the appliance's console shows.
void HostEditorDialog::buildCertificateGroup() {
    m_certificateGroup = group(this, QStringLiteral("certificateGroup"),
                               QStringLiteral("Certificate"), {8, 358, 454, 126});
    auto keyField = [this](const QString& name, const QString& caption, int top) {
        auto* edit = named(new QLineEdit(m_certificateGroup), name);
        edit->setReadOnly(true);
        edit->setGeometry(120, top, 326, 27);
        label(m_certificateGroup, name + QStringLiteral("Label"), caption, {14, top + 4, 104, 20},
              edit);
        return edit;
    };
    m_pinnedKeyEdit = keyField(QStringLiteral("pinnedKeyEdit"), QStringLiteral("Pinned key"), 24);
    m_presentedKeyEdit =
        keyField(QStringLiteral("presentedKeyEdit"), QStringLiteral("Presented key"), 56);
    m_certificateNote = named(new QLabel(m_certificateGroup), QStringLiteral("certificateNote"));
    m_certificateNote->setGeometry(14, 86, 280, 36);
    m_certificateNote->setWordWrap(true);
    // The button's right edge, 298 + 148 = 446, is also where the widened note ends while the
    // button is hidden (14 + 432). Change both together.
    m_trustButton = button(m_certificateGroup, QStringLiteral("trustButton"),
                           QStringLiteral("Trust new certificate"), {298, 90, 148, 27});
}

void HostEditorDialog::connectHandlers() {
    // Wraps a member handler in a slot that runs it under guarded(), so that an exception is dealt
    // with there and does not escape into Qt's event loop. The returned slot outlives this call
    // and therefore holds its own copy of the handler pointer. It takes no arguments, which lets
    // it serve signals with different parameters, as Qt drops the surplus ones.
    auto run = [this](void (HostEditorDialog::*handler)()) {
        return [this, handler] { guarded(this, [&] { (this->*handler)(); }); };
    };
    connect(m_saveButton, &QPushButton::clicked, this, run(&HostEditorDialog::save));
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_rebootButton, &QPushButton::clicked, this, run(&HostEditorDialog::rebootHost));
    connect(m_backupButton, &QPushButton::clicked, this, run(&HostEditorDialog::backUpHost));
    connect(m_pingButton, &QPushButton::clicked, this, run(&HostEditorDialog::pingHost));
    connect(m_trustButton, &QPushButton::clicked, this,
            run(&HostEditorDialog::trustNewCertificate));
    // The change tracking runs on every change a user makes to a field.
    for (QLineEdit* edit :
         {m_hostEdit, m_aliasEdit, m_userEdit, m_passwordEdit, m_passwordCommandEdit})
        connect(edit, &QLineEdit::textEdited, this, run(&HostEditorDialog::onFieldEdited));
    // The status can change in two ways, by typing and by picking from the list, and each has its
    // own signal. Both are emitted for user actions only, so setEditText() in open() triggers
    // neither.
    connect(m_statusCombo->lineEdit(), &QLineEdit::textEdited, this,
            run(&HostEditorDialog::onFieldEdited));
    connect(m_statusCombo, &QComboBox::textActivated, this, run(&HostEditorDialog::onFieldEdited));
    connect(m_deviceCombo, &QComboBox::activated, this, run(&HostEditorDialog::onFieldEdited));
    connect(m_httpsCheck, &QCheckBox::clicked, this, run(&HostEditorDialog::onFieldEdited));
    connect(m_rebootCheck, &QCheckBox::clicked, this, run(&HostEditorDialog::onFieldEdited));
    // Esc closes the dialog from these controls only.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_hostEdit, m_aliasEdit, m_statusCombo, m_deviceCombo, m_userEdit, m_passwordEdit,
             m_passwordCommandEdit, m_httpsCheck, m_closeButton, m_saveButton, m_pingButton})
        w->installEventFilter(this);
    // A filter sees only the events sent to the object it is installed on, and the box's line edit
    // is an object of its own.
    m_statusCombo->lineEdit()->installEventFilter(this);
}

// Handles Esc before the control itself sees it, and returns true so that the key goes no further.
// The watched object needs no check, since the filter is installed only on the controls that may
// close the dialog. The event type is tested first because only a key event may be cast to
// QKeyEvent.
bool HostEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A key that the focused control ignores is passed up to the dialog, where QDialog's own handler
// would reject the dialog on Esc. Swallowing it here keeps the dialog open when, for example, the
// Reboot button has the focus.
void HostEditorDialog::keyPressEvent(QKeyEvent* event) {
    // Esc closes only from the controls bound to it (above), not from every control.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Activation comes when the dialog first appears and again whenever it regains the focus, for
// instance after a message box over it closes. The event still goes on to QDialog afterwards.
bool HostEditorDialog::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        guarded(this, [this] { onActivated(); });
    return QDialog::event(event);
}

// All state is set before exec(), which returns only once the dialog is closed. The setters used
// here emit none of the signals that connectHandlers() listens to, so filling the fields starts no
// comparison, and `editing` alone decides the first state of the per-host buttons.
void HostEditorDialog::open(const Host& host, bool editing, const Host& selected) {
    m_selected = selected;
    m_opened = host;
    m_hostEdit->setText(host.host);
    m_aliasEdit->setText(host.alias);
    m_userEdit->setText(host.user);
    m_passwordEdit->setText(host.password);
    m_passwordCommandEdit->setText(host.passwordCommand);
    m_statusCombo->setEditText(host.status);
    // Must come before the index is set: a rebuilt list loses its selection, and a kind added
    // since the last opening could not be found in the old one.
    showKinds();
    m_deviceCombo->setCurrentIndex(m_deviceCombo->findText(DeviceKinds::of(host.kind).name));
    m_httpsCheck->setChecked(host.usesHttps());
    m_rebootCheck->setChecked(host.marksReboot());
    showCertificate(host);
    setWindowTitle(editing ? QStringLiteral("Edit Host") : QStringLiteral("Add Host"));
    setPerHostActionsEnabled(editing);
    centreOnScreen(this);
    exec();
}

// The Device box offers every kind of the table, one added since the dialog
// was made too.
void HostEditorDialog::showKinds() {
    const QStringList names = DeviceKinds::names();
    QStringList shown;
    for (int i = 0; i < m_deviceCombo->count(); ++i)
        shown << m_deviceCombo->itemText(i);
    // An unchanged list is left alone, which keeps its selection. The order of the names counts in
    // this comparison too.
    if (shown == names)
        return;
    m_deviceCombo->clear();
    m_deviceCombo->addItems(names);
}

// Puts the hint back in place of an earlier ping result, so a result stays visible only until the
// dialog is next activated.
void HostEditorDialog::onActivated() {
    m_hostEdit->setFocus();
    m_pingLabel->setText(PingHint);
}

QString HostEditorDialog::shownAlias() const {
    return m_aliasEdit->text();
}

// Builds the host from the current fields without changing any state, for both save() and the
// comparison. The pin is dropped while the address field differs from the stored address and
// returns when the old address is typed again. A password left in its field is likewise ignored as
// long as a command is given.
Host HostEditorDialog::editedHost() const {
    // A host that never had a kind keeps none while it stays of the first.
    const DeviceKind kind = DeviceKinds::of(m_deviceCombo->currentText());
    // A host opened with an empty kind gives an empty kind again while the box shows the first
    // one, even after another was picked in between. If it was opened with the first kind's word
    // written out, it keeps that word.
    const bool unchangedDefault =
        m_opened.kind.isEmpty() && kind.word == DeviceKinds::standard().word;
    // The pin belongs to the address it was learnt at.
    const QString pin = m_hostEdit->text() == m_stored.host ? m_stored.pin : QString();
    // The password command replaces a kept password.
    const QString command = m_passwordCommandEdit->text();
    // Designated initialisers must follow the order in which Host declares its members, so a new
    // field goes in at its declared place.
    return Host{.alias = m_aliasEdit->text(),
                .host = m_hostEdit->text(),
                .user = m_userEdit->text(),
                .password = command.isEmpty() ? m_passwordEdit->text() : QString(),
                .status = m_statusCombo->currentText(),
                .https = flagText(m_httpsCheck),
                .reboot = flagText(m_rebootCheck),
                .pin = pin,
                .kind = unchangedDefault ? QString() : kind.word,
                .kindState = m_opened.kindState,
                // the trace of a replaced pin stays with the store (saveEdited)
                .pinReplaced = {},
                .pinReplacedWhy = {},
                .keyringItem = {},
                .keyringLabel = {},
                .passwordCommand = command};
}

void HostEditorDialog::save() {
    const Host host = editedHost();
    // An invalid host ends the save here: the message is shown, no signal is sent and the fields
    // stay as typed.
    if (const std::optional<HostProblem> problem = hostProblem(host)) {
        Dialogs::error(this, problem->emptyField
                                 ? QStringLiteral("Please, specify all parameters  ")
                                 : problem->text);
        return;
    }
    // What the store now holds, for the comparison after the save: the
    // keyring's credentials are no part of the stored host the window lists.
    m_opened.user = host.user;
    m_opened.password = host.password;
    // Comes last because a directly connected slot runs inside the emit, and a compareWith()
    // called from there already needs the credentials just put into m_opened.
    emit saveRequested(host);
}

void HostEditorDialog::onFieldEdited() {
    compareWith(m_selected);
}

// Ping follows `enabled` alone, while Reboot and BackUp also need a run to be possible. With
// matching fields during a run, Ping is on, the other two are off and the hint stays hidden, since
// it speaks only of unsaved changes.
void HostEditorDialog::setPerHostActionsEnabled(bool enabled) {
    m_perHostActions = enabled;
    m_pingButton->setEnabled(enabled);
    for (QPushButton* b : {m_rebootButton, m_backupButton})
        b->setEnabled(enabled && m_runStartsAvailable);
    m_changesHint->setVisible(!enabled);
}

void HostEditorDialog::setRunStartsAvailable(bool available) {
    m_runStartsAvailable = available;
    // Applies the remembered field state again, so a change in run availability cannot enable
    // buttons that unsaved edits had switched off.
    setPerHostActionsEnabled(m_perHostActions);
}

void HostEditorDialog::compareWith(const Host& selected) {
    m_selected = selected;
    // The listed host holds only the reference to its keyring item; the
    // editor was opened with what the item holds.
    Host compared = selected;
    // The remembered credentials belong to the opened host, so they are filled in only if the
    // selected host has the same folded alias. Any other host is compared with what it holds
    // itself.
    if (compared.inKeyring() && foldName(compared.alias) == foldName(m_opened.alias)) {
        compared.user = m_opened.user;
        compared.password = m_opened.password;
    }
    // editedHost() leaves both keyring fields empty, so they are emptied here as well; otherwise a
    // host kept in the keyring would count as edited because of its reference.
    compared.keyringItem.clear();
    compared.keyringLabel.clear();
    setPerHostActionsEnabled(sameHost(editedHost(), compared));
}

void HostEditorDialog::showCertificate(const Host& stored) {
    // Also sets the address and pin that editedHost() works with, so call this whenever the stored
    // pin changes.
    m_stored = stored;
    m_pinnedKeyEdit->setText(PublicKeyPin::fingerprint(stored.pin));
    // setText() leaves the cursor at the end, which would scroll a long fingerprint to its tail;
    // position 0 shows its beginning.
    m_pinnedKeyEdit->setCursorPosition(0);
    const std::optional<CertificateChanges::Change> change = CertificateChanges::of(stored.alias);
    // A change met before the key was trusted, or before the address changed, is past.
    const bool changed = change && !stored.alias.isEmpty() && change->expected == stored.pin;
    // Say the pin is A and the last attempt met B: the change expects A and presents B, so B is
    // shown with the trust button. Once B is stored as the pin, the expected A no longer matches,
    // and the field, the button and this member are cleared.
    m_presentedPin = changed ? change->presented : QString();
    m_presentedKeyEdit->setText(PublicKeyPin::fingerprint(m_presentedPin));
    m_presentedKeyEdit->setCursorPosition(0);
    m_presentedKeyEdit->setEnabled(changed);
    m_trustButton->setVisible(changed);
    // Without the button the note may take the group's width.
    m_certificateNote->setGeometry(14, 86, changed ? 280 : 432, 36);
    m_certificateNote->setStyleSheet(changed ? QStringLiteral("color: red;") : QString());
    const QString replaced = replacementNote(stored);
    // The note has room for one message and a changed key takes precedence, so the tooltip keeps
    // the replacement readable in that case too.
    m_pinnedKeyEdit->setToolTip(replaced);
    if (changed)
        m_certificateNote->setText(CertificateChanges::reason(stored.alias, *change));
    else if (!replaced.isEmpty())
        m_certificateNote->setText(replaced);
    else if (stored.isPinned())
        m_certificateNote->setText(QStringLiteral("Connections require this key."));
    else
        m_certificateNote->setText(QStringLiteral("An HTTPS host's key is pinned on first use."));
}

// A pin a run replaced on its own stays in sight until the user trusts a key.
QString HostEditorDialog::replacementNote(const Host& stored) {
    // The empty result also tells showCertificate() to go on to its general notes on pinning.
    if (!stored.isPinned() || stored.pinReplaced.isEmpty())
        return {};
    return QStringLiteral("Key replaced %1: %2.").arg(stored.pinReplaced, stored.pinReplacedWhy);
}

// Sends the alias and address of the stored host, not the field texts, which may have been edited
// since. The pin on display does not change here, but with the next showCertificate().
void HostEditorDialog::trustNewCertificate() {
    if (m_presentedPin.isEmpty())
        return;
    // Passing both values to one arg() call fills the places in a single pass, so a "%2" inside an
    // alias is not replaced.
    const QString question =
        QStringLiteral("Do you really want to trust the new certificate of %1?\n\n"
                       "Its key's SHA-256 fingerprint is\n%2")
            .arg(m_stored.alias, PublicKeyPin::fingerprint(m_presentedPin));
    if (Dialogs::confirm(this, question))
        emit trustRequested(m_stored.alias, m_stored.host, m_presentedPin);
}

void HostEditorDialog::rebootHost() {
    if (Dialogs::confirm(this, QStringLiteral("Do you really want to reboot this host?")))
        emit rebootRequested();
}

// Returns without a message unless address, alias and user are filled in and there is a password
// or a password command; either of the last two is enough.
void HostEditorDialog::backUpHost() {
    for (const QLineEdit* edit : {m_hostEdit, m_aliasEdit, m_userEdit}) {
        if (edit->text().isEmpty())
            return;
    }
    if (m_passwordEdit->text().isEmpty() && m_passwordCommandEdit->text().isEmpty())
        return;
    emit backupRequested();
}

// The name lookup and the wait for the reply run off the window's thread; the
// line shows when the answer comes.
void HostEditorDialog::pingHost() {
    // Read here because widgets may be used only on the window's thread; the task gets its own
    // copy of the text.
    const QString host = m_hostEdit->text();
    // As a child of the dialog the watcher is destroyed with it, and a late answer then reaches no
    // label. Otherwise it deletes itself once the answer is in, through deleteLater() because its
    // own signal is still being handled. An answer without a line leaves the label as it is.
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (const std::optional<QString> line = watcher->result())
            m_pingLabel->setText(*line);
        watcher->deleteLater();
    });
    // The future is set after connecting, so that even an immediate finish is noticed. The
    // qualified name is needed because a plain pingHost would find this member function.
    watcher->setFuture(QtConcurrent::run([host] { return cfgvault::pingHost(host); }));
}

} // namespace cfgvault

#include "gui/HostEditorDialog.h"

#include "device/DeviceKinds.h"
#include "device/HostPing.h"
#include "device/PublicKeyPin.h"
#include "gui/Dialogs.h"
#include "gui/ErrorGuard.h"
#include "gui/WidgetBuilders.h"
#include "model/HostFieldRules.h"
#include "runs/CertificateChanges.h"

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
    a.kind = DeviceKinds::of(a.kind).word;
    b.kind = DeviceKinds::of(b.kind).word;
    a.kindState = b.kindState;
    return a == b;
}

} // namespace

HostEditorDialog::HostEditorDialog(QWidget* parent) : QDialog(parent) {
    buildWindow();
    connectHandlers();
}

void HostEditorDialog::buildWindow() {
    setObjectName(QStringLiteral("hostEditor"));
    setWindowTitle(QStringLiteral("Add Host"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(470, 560);

    propertiesGroup = group(this, QStringLiteral("propertiesGroup"),
                            QStringLiteral("Host properties"), {8, 8, 454, 246});
    hostEdit = field(propertiesGroup, QStringLiteral("hostEdit"),
                     QStringLiteral("IP Address / DNS Name"), 26);
    aliasEdit = field(propertiesGroup, QStringLiteral("aliasEdit"),
                      QStringLiteral("Device Name / Alias"), 58);
    userEdit = field(propertiesGroup, QStringLiteral("userEdit"), QStringLiteral("User Name"), 90);
    passwordEdit =
        field(propertiesGroup, QStringLiteral("passwordEdit"), QStringLiteral("Password"), 122);
    passwordEdit->setEchoMode(QLineEdit::Password);
    statusCombo = comboBox(propertiesGroup, QStringLiteral("statusCombo"),
                           {QStringLiteral("OFF"), QStringLiteral("ON")}, QStringLiteral("ON"),
                           {190, 154, 100, 27});
    label(propertiesGroup, QStringLiteral("statusLabel"), QStringLiteral("Status"),
          {14, 158, 170, 20}, statusCombo);
    deviceCombo = named(new QComboBox(propertiesGroup), QStringLiteral("deviceCombo"));
    showKinds();
    deviceCombo->setGeometry(346, 154, 100, 27);
    label(propertiesGroup, QStringLiteral("deviceLabel"), QStringLiteral("Device"),
          {298, 158, 46, 20}, deviceCombo);
    httpsCheck = checkBox(propertiesGroup, QStringLiteral("httpsCheck"), QStringLiteral("HTTPS"),
                          {190, 188, 110, 22});
    rebootCheck = checkBox(propertiesGroup, QStringLiteral("rebootCheck"), QStringLiteral("REBOOT"),
                           {310, 188, 120, 22});

    pingGroup = group(this, QStringLiteral("pingGroup"), QStringLiteral("Ping"), {8, 260, 454, 60});
    pingLabel = named(new QLabel(PingHint, pingGroup), QStringLiteral("pingLabel"));
    pingLabel->setGeometry(8, 26, 438, 22);
    pingLabel->setAlignment(Qt::AlignCenter);
    pingLabel->setStyleSheet(QStringLiteral("color: blue;"));

    buildCertificateGroup();

    rebootButton =
        button(this, QStringLiteral("rebootButton"), QStringLiteral("Reboot"), {8, 460, 82, 27});
    backupButton =
        button(this, QStringLiteral("backupButton"), QStringLiteral("BackUp"), {94, 460, 82, 27});
    pingButton = button(this, QStringLiteral("pingButton"), QStringLiteral("  Ping    "),
                        {180, 460, 82, 27});
    changesHint = named(new QLabel(QStringLiteral("For activate buttons, you need save sattings "
                                                  "or undo all changes!"),
                                   this),
                        QStringLiteral("changesHint"));
    changesHint->setGeometry(270, 456, 192, 40);
    changesHint->setWordWrap(true);
    changesHint->setStyleSheet(QStringLiteral("color: red;"));
    changesHint->hide();

    saveButton =
        button(this, QStringLiteral("saveButton"), QStringLiteral("Save"), {290, 522, 82, 27});
    closeButton =
        button(this, QStringLiteral("closeButton"), QStringLiteral("Close"), {380, 522, 82, 27});
    for (QPushButton* b :
         {closeButton, saveButton, pingButton, rebootButton, backupButton, trustButton})
        b->setAutoDefault(false);
}

// The HTTPS key: fingerprints in read-only fields, so that they can be copied
// and compared with the one the appliance's console shows.
void HostEditorDialog::buildCertificateGroup() {
    certificateGroup = group(this, QStringLiteral("certificateGroup"),
                             QStringLiteral("Certificate"), {8, 326, 454, 126});
    auto keyField = [this](const QString& name, const QString& caption, int top) {
        auto* edit = named(new QLineEdit(certificateGroup), name);
        edit->setReadOnly(true);
        edit->setGeometry(120, top, 326, 27);
        label(certificateGroup, name + QStringLiteral("Label"), caption, {14, top + 4, 104, 20},
              edit);
        return edit;
    };
    pinnedKeyEdit = keyField(QStringLiteral("pinnedKeyEdit"), QStringLiteral("Pinned key"), 24);
    presentedKeyEdit =
        keyField(QStringLiteral("presentedKeyEdit"), QStringLiteral("Presented key"), 56);
    certificateNote = named(new QLabel(certificateGroup), QStringLiteral("certificateNote"));
    certificateNote->setGeometry(14, 86, 280, 36);
    certificateNote->setWordWrap(true);
    trustButton = button(certificateGroup, QStringLiteral("trustButton"),
                         QStringLiteral("Trust new certificate"), {298, 90, 148, 27});
}

void HostEditorDialog::connectHandlers() {
    auto run = [this](void (HostEditorDialog::*handler)()) {
        return [this, handler] { guarded(this, [&] { (this->*handler)(); }); };
    };
    connect(saveButton, &QPushButton::clicked, this, run(&HostEditorDialog::save));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(rebootButton, &QPushButton::clicked, this, run(&HostEditorDialog::rebootHost));
    connect(backupButton, &QPushButton::clicked, this, run(&HostEditorDialog::backUpHost));
    connect(pingButton, &QPushButton::clicked, this, run(&HostEditorDialog::pingHost));
    connect(trustButton, &QPushButton::clicked, this, run(&HostEditorDialog::trustNewCertificate));
    // The change tracking runs on every change a user makes to a field.
    for (QLineEdit* edit : {hostEdit, aliasEdit, userEdit, passwordEdit})
        connect(edit, &QLineEdit::textEdited, this, run(&HostEditorDialog::onFieldEdited));
    connect(statusCombo->lineEdit(), &QLineEdit::textEdited, this,
            run(&HostEditorDialog::onFieldEdited));
    connect(statusCombo, &QComboBox::textActivated, this, run(&HostEditorDialog::onFieldEdited));
    connect(deviceCombo, &QComboBox::activated, this, run(&HostEditorDialog::onFieldEdited));
    connect(httpsCheck, &QCheckBox::clicked, this, run(&HostEditorDialog::onFieldEdited));
    connect(rebootCheck, &QCheckBox::clicked, this, run(&HostEditorDialog::onFieldEdited));
    // Esc closes the dialog from these controls only.
    for (QWidget* w : std::initializer_list<QWidget*>{hostEdit, aliasEdit, statusCombo, deviceCombo,
                                                      userEdit, passwordEdit, httpsCheck,
                                                      closeButton, saveButton, pingButton})
        w->installEventFilter(this);
    statusCombo->lineEdit()->installEventFilter(this);
}

bool HostEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void HostEditorDialog::keyPressEvent(QKeyEvent* event) {
    // Esc closes only from the controls bound to it (above), not from every control.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool HostEditorDialog::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        guarded(this, [this] { onActivated(); });
    return QDialog::event(event);
}

void HostEditorDialog::open(const Host& host, bool editing, const Host& selected) {
    m_selected = selected;
    m_opened = host;
    hostEdit->setText(host.host);
    aliasEdit->setText(host.alias);
    userEdit->setText(host.user);
    passwordEdit->setText(host.password);
    statusCombo->setEditText(host.status);
    showKinds();
    deviceCombo->setCurrentIndex(deviceCombo->findText(DeviceKinds::of(host.kind).name));
    httpsCheck->setChecked(host.usesHttps());
    rebootCheck->setChecked(host.marksReboot());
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
    for (int i = 0; i < deviceCombo->count(); ++i)
        shown << deviceCombo->itemText(i);
    if (shown == names)
        return;
    deviceCombo->clear();
    deviceCombo->addItems(names);
}

void HostEditorDialog::onActivated() {
    hostEdit->setFocus();
    pingLabel->setText(PingHint);
}

Host HostEditorDialog::editedHost() const {
    // A host that never had a kind keeps none while it stays of the first.
    const DeviceKind kind = DeviceKinds::of(deviceCombo->currentText());
    const bool unchangedDefault =
        m_opened.kind.isEmpty() && kind.word == DeviceKinds::standard().word;
    // The pin belongs to the address it was learnt at.
    const QString pin = hostEdit->text() == m_stored.host ? m_stored.pin : QString();
    return Host{aliasEdit->text(),
                hostEdit->text(),
                userEdit->text(),
                passwordEdit->text(),
                statusCombo->currentText(),
                flagText(httpsCheck),
                flagText(rebootCheck),
                pin,
                unchangedDefault ? QString() : kind.word,
                m_opened.kindState,
                {}, // the trace of a replaced pin stays with the store (saveEdited)
                {}};
}

void HostEditorDialog::save() {
    const Host host = editedHost();
    if (const std::optional<HostProblem> problem = hostProblem(host)) {
        Dialogs::error(this, problem->emptyField
                                 ? QStringLiteral("Please, specify all parameters  ")
                                 : problem->text);
        return;
    }
    emit saveRequested(host);
}

void HostEditorDialog::onFieldEdited() {
    compareWith(m_selected);
}

void HostEditorDialog::setPerHostActionsEnabled(bool enabled) {
    m_perHostActions = enabled;
    pingButton->setEnabled(enabled);
    for (QPushButton* b : {rebootButton, backupButton})
        b->setEnabled(enabled && m_runStartsAvailable);
    changesHint->setVisible(!enabled);
}

void HostEditorDialog::setRunStartsAvailable(bool available) {
    m_runStartsAvailable = available;
    setPerHostActionsEnabled(m_perHostActions);
}

void HostEditorDialog::compareWith(const Host& selected) {
    m_selected = selected;
    setPerHostActionsEnabled(sameHost(editedHost(), selected));
}

void HostEditorDialog::showCertificate(const Host& stored) {
    m_stored = stored;
    pinnedKeyEdit->setText(PublicKeyPin::fingerprint(stored.pin));
    pinnedKeyEdit->setCursorPosition(0);
    const std::optional<CertificateChanges::Change> change = CertificateChanges::of(stored.alias);
    // A change met before the key was trusted, or before the address changed, is past.
    const bool changed = change && !stored.alias.isEmpty() && change->expected == stored.pin;
    m_presentedPin = changed ? change->presented : QString();
    presentedKeyEdit->setText(PublicKeyPin::fingerprint(m_presentedPin));
    presentedKeyEdit->setCursorPosition(0);
    presentedKeyEdit->setEnabled(changed);
    trustButton->setVisible(changed);
    // Without the button the note may take the group's width.
    certificateNote->setGeometry(14, 86, changed ? 280 : 432, 36);
    certificateNote->setStyleSheet(changed ? QStringLiteral("color: red;") : QString());
    const QString replaced = replacementNote(stored);
    pinnedKeyEdit->setToolTip(replaced);
    if (changed)
        certificateNote->setText(CertificateChanges::reason(stored.alias, *change));
    else if (!replaced.isEmpty())
        certificateNote->setText(replaced);
    else if (stored.isPinned())
        certificateNote->setText(QStringLiteral("Connections require this key."));
    else
        certificateNote->setText(QStringLiteral("An HTTPS host's key is pinned on first use."));
}

// A pin a run replaced on its own stays in sight until the user trusts a key.
QString HostEditorDialog::replacementNote(const Host& stored) {
    if (!stored.isPinned() || stored.pinReplaced.isEmpty())
        return {};
    return QStringLiteral("Key replaced %1: %2.").arg(stored.pinReplaced, stored.pinReplacedWhy);
}

void HostEditorDialog::trustNewCertificate() {
    if (m_presentedPin.isEmpty())
        return;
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

void HostEditorDialog::backUpHost() {
    for (const QLineEdit* edit : {hostEdit, aliasEdit, userEdit, passwordEdit}) {
        if (edit->text().isEmpty())
            return;
    }
    emit backupRequested();
}

// The name lookup and the wait for the reply run off the window's thread; the
// line shows when the answer comes.
void HostEditorDialog::pingHost() {
    const QString host = hostEdit->text();
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (const std::optional<QString> line = watcher->result())
            pingLabel->setText(*line);
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([host] { return cfgvault::pingHost(host); }));
}

} // namespace cfgvault

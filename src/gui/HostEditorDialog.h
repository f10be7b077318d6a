#pragma once

#include "model/Host.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cfgvault {

// The host editor: the modal dialog in which one host is created or changed. It
// edits a Host and hands it back (saveRequested); the window stores it. Its
// per-host Reboot, BackUp and Ping act on the host the window has selected and
// are usable only while every field equals that host.
class HostEditorDialog : public QDialog {
    Q_OBJECT
public:
    explicit HostEditorDialog(QWidget* parent);

    // Shows the editor modally at the centre of the desktop with `host` in its
    // fields: "Edit Host" with the per-host buttons on, or "Add Host" with them
    // off. `selected` is the host the window has selected, which the per-host
    // buttons act on.
    void open(const Host& host, bool editing, const Host& selected);
    // The host now in the fields.
    Host editedHost() const;
    // The Alias as the field shows it now.
    QString shownAlias() const;
    // Compares the fields with the window's selected host, as after a Save.
    void compareWith(const Host& selected);
    // Shows the stored host's pinned key and, when the last attempt in this
    // program met another key, that key and the button to trust it.
    void showCertificate(const Host& stored);
    // "Key replaced <UTC time>: <why>." for a pin a run replaced; empty otherwise.
    static QString replacementNote(const Host& stored);

    // Handlers; they may throw, their connections report the error.
    void save();
    void onActivated();
    void onFieldEdited();
    void rebootHost();
    void backUpHost();
    void pingHost();
    void trustNewCertificate();

    // Enables or disables the three per-host buttons together, with the hint.
    void setPerHostActionsEnabled(bool enabled);
    // Whether a run could start now: while not, BackUp and Reboot are off too.
    void setRunStartsAvailable(bool available);

signals:
    void saveRequested(const Host& host);
    void backupRequested();
    void rebootRequested();
    // The administrator trusts the key `pin` for the host `alias` at `address`.
    void trustRequested(const QString& alias, const QString& address, const QString& pin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildWindow();
    void buildCertificateGroup();
    void showKinds();
    void connectHandlers();

    // Each control carries its member's name as its object name, by which tests
    // and accessibility tools find it.
    QGroupBox* m_propertiesGroup = nullptr;
    QGroupBox* m_pingGroup = nullptr;
    QLineEdit* m_hostEdit = nullptr;
    QLineEdit* m_aliasEdit = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_passwordCommandEdit = nullptr;
    QComboBox* m_statusCombo = nullptr;
    QComboBox* m_deviceCombo = nullptr; // the host's kind, by the names of DeviceKinds
    QCheckBox* m_httpsCheck = nullptr;
    QCheckBox* m_rebootCheck = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_rebootButton = nullptr;
    QPushButton* m_backupButton = nullptr;
    QPushButton* m_pingButton = nullptr;
    QLabel* m_pingLabel = nullptr;   // the hint, and the ping's result line
    QLabel* m_changesHint = nullptr; // why the per-host buttons are off
    QGroupBox* m_certificateGroup = nullptr;
    QLineEdit* m_pinnedKeyEdit = nullptr;    // the pinned key's fingerprint, read-only
    QLineEdit* m_presentedKeyEdit = nullptr; // the key the last attempt met instead
    QLabel* m_certificateNote = nullptr;     // why the last attempt failed, or how pinning goes
    QPushButton* m_trustButton = nullptr;

    Host m_selected;
    bool m_perHostActions = false;
    bool m_runStartsAvailable = true;
    Host m_opened;          // the host as the editor got it, for the values it does not show
    Host m_stored;          // the host as stored when its certificate was shown
    QString m_presentedPin; // the key the last attempt met instead of the pin
};

} // namespace cfgvault

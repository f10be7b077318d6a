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

    QGroupBox* propertiesGroup = nullptr;
    QGroupBox* pingGroup = nullptr;
    QLineEdit* hostEdit = nullptr;
    QLineEdit* aliasEdit = nullptr;
    QLineEdit* userEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QComboBox* statusCombo = nullptr;
    QComboBox* deviceCombo = nullptr; // the host's kind: "m0n0wall", "pfSense", "OPNsense"
    QCheckBox* httpsCheck = nullptr;
    QCheckBox* rebootCheck = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* rebootButton = nullptr;
    QPushButton* backupButton = nullptr;
    QPushButton* pingButton = nullptr;
    QLabel* pingLabel = nullptr;   // the hint, and the ping's result line
    QLabel* changesHint = nullptr; // why the per-host buttons are off

    // Shows the editor modally at the centre of the desktop with `host` in its
    // fields: "Edit Host" with the per-host buttons on, or "Add Host" with them
    // off. `selected` is the host the window has selected, which the per-host
    // buttons act on.
    void open(const Host& host, bool editing, const Host& selected);
    // The host now in the fields.
    Host editedHost() const;
    // Compares the fields with the window's selected host, as after a Save.
    void compareWith(const Host& selected);

    // Handlers; they may throw, their connections report the error.
    void save();
    void onActivated();
    void onFieldEdited();
    void rebootHost();
    void backUpHost();
    void pingHost();

    // Enables or disables the three per-host buttons together, with the hint.
    void setPerHostActionsEnabled(bool enabled);

signals:
    void saveRequested(const Host& host);
    void backupRequested();
    void rebootRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildWindow();
    void connectHandlers();

    Host m_selected;
    Host m_opened; // the host as the editor got it, for the values it does not show
};

} // namespace cfgvault

#pragma once

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cfgvault {

class TForm1;

// The host editor: the modal dialog in which one host is created or changed. Its
// per-host Reboot, BackUp and Ping act on the main window's current row and are
// usable only while every field equals that row (InspectFormFields).
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(TForm1* form1);

    QGroupBox* GroupBox1 = nullptr; // "Host properties"
    QGroupBox* GroupBox2 = nullptr; // "Ping"
    QLineEdit* Edit1 = nullptr;     // Host
    QLineEdit* Edit2 = nullptr;     // Alias
    QLineEdit* Edit3 = nullptr;     // User
    QLineEdit* Edit4 = nullptr;     // Pass
    QComboBox* ComboBox1 = nullptr; // Status
    QCheckBox* CheckBox1 = nullptr; // HTTPS
    QCheckBox* CheckBox2 = nullptr; // REBOOT
    QPushButton* BitBtn2 = nullptr; // Save
    QPushButton* BitBtn1 = nullptr; // Close
    QPushButton* BitBtn4 = nullptr; // Reboot
    QPushButton* BitBtn6 = nullptr; // BackUp
    QPushButton* BitBtn3 = nullptr; // Ping
    QLabel* Label6 = nullptr;       // hint and ping result
    QLabel* Label7 = nullptr;       // change hint

    // Handlers; they may throw, their connections report the error.
    void BitBtn2Click();
    void BitBtn1Click();
    void FormActivate();
    void ComboBox1Change();
    void InspectFormFields();
    void BitBtn4Click();
    void BitBtn6Click();
    void BitBtn3Click();

    // Enables or disables the three per-host buttons together, with the hint.
    void setPerHostActions(bool enabled);

    // Shows the editor modally at the centre of the desktop.
    int exec() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildWindow();
    void connectHandlers();
    std::optional<QString> fieldProblem() const;

    TForm1* m_form1;
};

} // namespace cfgvault

/*
 * Shows the program's message, folder and file dialogs with Qt's own classes and translates both
 * ways: the program's icons, button sets and file requests into Qt settings, and Qt's results back
 * into an Answer or an optional path. Every call blocks until the user closes the dialog, and no
 * state is kept between calls. A dismissed folder or file dialog comes back as an empty optional,
 * so callers need not tell an empty path from a cancelled choice.
 */
#include "gui/QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace cfgvault {

namespace {

QMessageBox::Icon toQt(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Dialogs::Answer QtDialogs::message(QWidget* parent, const QString& text, const QString& caption,
                                   Buttons buttons, Icon icon) {
    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, parent);
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape and closing the window count as No, while Enter takes the default, Yes.
        box.setEscapeButton(QMessageBox::No);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        // Reached by Cancel and by any result not listed above. A yes-or-no question then yields
        // No, because Cancel was not among its choices.
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* parent, const QString& title,
                                               const QString& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(
        parent, title, startFolder, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // Qt reports a cancelled folder dialog as an empty string.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtDialogs::chooseFile(QWidget* parent, const FileRequest& request) {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt reads the pattern from the parentheses: the name "Settings" with the pattern "*.ini"
    // becomes "Settings (*.ini)".
    dialog.setNameFilter(request.filterName + QStringLiteral(" (") + request.filterPattern +
                         QLatin1Char(')'));
    dialog.setDefaultSuffix(request.defaultSuffix);
    // The program replaces an existing file without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The name may carry a folder, as runFileDialog builds it; selectFile then also opens the
    // dialog in that folder.
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    // The check for an empty list guards constFirst below, which needs at least one element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace cfgvault

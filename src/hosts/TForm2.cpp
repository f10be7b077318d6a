/*
 * Sets up a modal dialog with its object name and window title.
 */
#include "hosts/TForm2.h"

namespace cfgvault {

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Add Host"));
    setModal(true);
}

} // namespace cfgvault

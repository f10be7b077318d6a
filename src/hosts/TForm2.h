#pragma once

#include <QDialog>

namespace cfgvault {

// The host editor: the modal dialog in which one host is created or changed.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
};

} // namespace cfgvault

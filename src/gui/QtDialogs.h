#pragma once

#include "gui/Dialogs.h"

namespace cfgvault {

// The dialogs on Qt's message boxes and file dialogs.
class QtDialogs : public Dialogs {
public:
    Answer message(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
                   Icon icon) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title,
                                        const QString& startFolder) override;
    std::optional<QString> chooseFile(QWidget* parent, const FileRequest& request) override;
};

} // namespace cfgvault

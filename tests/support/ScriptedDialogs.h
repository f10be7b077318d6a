#pragma once

#include "gui/Dialogs.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <functional>

namespace cfgvault::test {

// Dialogs answered by script: each message box takes the next queued answer
// (or a default: OK, Yes for confirmations), each chooser the next queued path
// (an empty one, or none left, is a cancel). Everything shown is recorded. Installs itself while
// alive.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        Buttons buttons;
        Icon icon;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    std::deque<Answer> answers;
    // Queued chooser answers; an empty text is a cancel.
    std::deque<QString> folders;
    std::deque<QString> files;
    // Runs when a message box shows (e.g. to look at the window meanwhile).
    std::function<void(const Shown&)> onMessage;

    QList<Shown> messages;
    QStringList folderTitles;
    QList<FileRequest> fileRequests;

    Answer message(QWidget* parent, const QString& text, const QString& caption, Buttons buttons,
                   Icon icon) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title,
                                        const QString& startFolder) override;
    std::optional<QString> chooseFile(QWidget* parent, const FileRequest& request) override;
};

} // namespace cfgvault::test

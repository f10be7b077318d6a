#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace cfgvault {

// Every message box, folder chooser and file dialog of the program goes through
// this interface, so that tests answer them by script.
class Dialogs {
public:
    enum class Buttons { Ok, YesNo, OkCancel };
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Cancel, Yes, No };

    struct FileRequest {
        bool open = true;      // open dialog when true, save dialog otherwise
        QString title;         // window title
        QString filterName;    // e.g. "cfgvault Settings Files"
        QString filterPattern; // e.g. "*.cvx"
        QString defaultSuffix; // added to a name typed without one, e.g. "cvx"
        QString initialName;   // the name offered
    };

    virtual ~Dialogs() = default;

    virtual Answer message(QWidget* parent, const QString& text, const QString& caption,
                           Buttons buttons, Icon icon) = 0;
    // A folder-only chooser; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title,
                                                const QString& startFolder) = 0;
    // An open or save dialog; the chosen path, or nothing when cancelled.
    virtual std::optional<QString> chooseFile(QWidget* parent, const FileRequest& request) = 0;

    // The dialogs the program uses; the Qt ones unless a test installed others.
    static Dialogs& instance();
    // Installs the dialogs to use (tests); nullptr restores the Qt ones.
    static void install(Dialogs* dialogs);

    // The shorthands the handlers use.
    static void error(QWidget* parent, const QString& text);
    static bool confirm(QWidget* parent, const QString& text);
};

} // namespace cfgvault

/*
 * Holds the one pointer that decides who answers a dialog: the installed object, or Qt dialogs
 * made at the first instance() call.
 */
#include "gui/Dialogs.h"

#include "gui/QtDialogs.h"

namespace cfgvault {

namespace {
// Not owned: an installed object must live until another install() replaces it.
Dialogs* installed = nullptr;
} // namespace

Dialogs& Dialogs::instance() {
    static QtDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void Dialogs::install(Dialogs* dialogs) {
    installed = dialogs;
}

void Dialogs::error(QWidget* parent, const QString& text) {
    instance().message(parent, text, QStringLiteral("Error"), Buttons::Ok, Icon::Critical);
}

bool Dialogs::confirm(QWidget* parent, const QString& text) {
    return instance().message(parent, text, QStringLiteral("Confirm"), Buttons::YesNo,
                              Icon::None) == Answer::Yes;
}

} // namespace cfgvault

/*
 * Shows the message through Dialogs::instance(), so that installed dialogs receive error reports
 * too.
 */
#include "gui/ErrorGuard.h"

#include "gui/Dialogs.h"

namespace cfgvault {

void reportError(QWidget* parent, const QString& message) {
    Dialogs::instance().message(parent, message, QStringLiteral("cfgvault"), Dialogs::Buttons::Ok,
                                Dialogs::Icon::Critical);
}

} // namespace cfgvault

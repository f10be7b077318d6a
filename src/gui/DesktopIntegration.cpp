/*
 * Puts an icon with a menu into the notification area and passes its presses and notice clicks on
 * as signals. The icon exists only from the first showIcon() on; before that, hideIcon(),
 * setToolTip() and showNotice() do nothing, so a tooltip set earlier is lost.
 */
#include "gui/DesktopIntegration.h"

#include "gui/ApplicationIcon.h"
#include "runs/RunNotice.h"

#include <QMenu>

namespace cfgvault {

DesktopIntegration::DesktopIntegration(QObject* parent, QMenu* menu)
    : QObject(parent), m_menu(menu) {
    setObjectName(QStringLiteral("desktopIntegration"));
}

void DesktopIntegration::showIcon() {
    // Made and connected once: later calls only show it, so that no press is signalled twice.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(applicationIcon(), this);
        m_icon->setObjectName(QStringLiteral("trayIcon"));
        m_icon->setToolTip(QStringLiteral("cfgvault"));
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, &DesktopIntegration::activated);
        connect(m_icon, &QSystemTrayIcon::messageClicked, this, &DesktopIntegration::noticeClicked);
    }
    m_icon->show();
}

void DesktopIntegration::hideIcon() {
    if (m_icon)
        m_icon->hide();
}

void DesktopIntegration::setToolTip(const QString& text) {
    if (m_icon)
        m_icon->setToolTip(text);
}

// value(0) gives an empty alias for an empty list, where first() would not be allowed.
QString DesktopIntegration::silentFailureNotice(bool backup, const QStringList& failedAliases) {
    return RunNotice::failureText(backup ? RunKind::Backup : RunKind::Reboot,
                                  int(failedAliases.size()), failedAliases.value(0));
}

void DesktopIntegration::showNotice(const QString& title, const QString& text) {
    if (m_icon)
        m_icon->showMessage(title, text, QSystemTrayIcon::Warning);
}

} // namespace cfgvault

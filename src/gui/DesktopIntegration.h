#pragma once

#include <QObject>
#include <QStringList>
#include <QSystemTrayIcon>

class QMenu;

namespace cfgvault {

// The program in the desktop's notification area: the tray icon with the
// window's menu, its tooltip, and the notices about runs that failed without
// an error box.
class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    DesktopIntegration(QObject* parent, QMenu* menu);

    // Shows the icon, made at the first call; showing it again brings it back
    // after the notification area restarted.
    void showIcon();
    void hideIcon();
    // The icon's tooltip, once the icon is made.
    void setToolTip(const QString& text);

    // The notice after a run that failed without showing an error box.
    static QString silentFailureNotice(bool backup, const QStringList& failedAliases);
    // A notice in the tray, when the icon is there: the balloon, where no
    // notification service is on the session bus.
    void showNotice(const QString& title, const QString& text);

signals:
    // The icon was pressed, or its double click or menu press came.
    void activated(QSystemTrayIcon::ActivationReason reason);
    // The user clicked a notice.
    void noticeClicked();

private:
    QMenu* m_menu;
    QSystemTrayIcon* m_icon = nullptr;
};

} // namespace cfgvault

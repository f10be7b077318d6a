#pragma once

#include "device/DeviceSession.h"
#include "device/StaleTokenRetry.h"
#include "device/WebSession.h"

#include <functional>
#include <optional>

namespace cfgvault {

// A pfSense host (2.3 and later), through the pages a browser uses. Every attempt
// starts a session of its own: it fetches /diag_backup.php (login form, session
// cookie, request token `__csrf_magic`), logs in with the token (a 302, not
// followed), then fetches the page again for a fresh token, since the session
// id changes at login and the token is bound to it, and posts the job:
//   backup: `__csrf_magic`, `download=download`, `donotbackuprrd=yes` and
//           nothing else, so the configuration comes as the appliance stores it
//           (200, attachment, root `pfsense`);
//   reboot: on /diag_reboot.php, `__csrf_magic`, `rebootmode` with the plain
//           reboot's mode as the page's list offers it ("Reboot" on 2.5 to
//           2.7, "reboot" since), `Submit=Submit` (a 200 page that says
//           "Rebooting"). 2.8 answers a mode it does not know with a redirect
//           to the reboot page: a refusal that no further attempt changes;
//   restore: on /diag_backup.php, a multipart form of `__csrf_magic`,
//           `restorearea` empty (the whole configuration), `restore` and the
//           file `conffile`; the page that answers says "The firewall is now
//           rebooting" (the device reboots once it has sent it), or lists its
//           input errors, whose first is the refusal's reason. A configuration
//           whose interfaces the device lacks sends it to its interface
//           assignments (302) without a reboot: no restore it confirmed.
// A stale token (403 "CSRF check failed") is fetched anew and the post
// repeated once per attempt (StaleTokenRetry); a second refusal fails the
// attempt. A wrong password (the login page again), an ended session (a 302 or
// the login page) and every other answer fail it with their reason.
class PfSenseSession : public DeviceSession {
public:
    explicit PfSenseSession(const DeviceSessionSetup& setup);

    void setCancelFlag(const std::atomic<bool>* cancelled) override;
    void setAnswerFolder(const QString& folder) override;
    DeviceAnswer send() override;
    QString url() const override;
    DeviceKeyState keyState() const override { return m_web.keyState(); }

private:
    DeviceAnswer logIn();
    DeviceAnswer postJob(const QByteArray& page);
    WebSession::Fields jobFields(const QByteArray& form) const;
    std::optional<WebSession::Reply>
    postWithToken(const QByteArray& page, std::optional<QByteArray>& token,
                  const std::function<WebSession::Fields()>& fields,
                  const std::function<std::optional<QByteArray>()>& fetchAgain,
                  const DeviceForm::File* upload = nullptr);
    static DeviceAnswer restoreRefused(const WebSession::Reply& reply);
    std::optional<QByteArray> fetchToken(const QByteArray& page, bool loggedIn,
                                         DeviceAnswer& failed, QByteArray* form = nullptr);

    DeviceAction m_action;
    std::optional<DeviceForm::File> m_upload; // a restore's configuration
    WebSession m_web;
    StaleTokenRetry m_tokenRetry;
};

} // namespace cfgvault

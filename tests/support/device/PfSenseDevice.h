#pragma once

#include "support/device/DeviceReply.h"
#include "support/device/DeviceServer.h"
#include "support/device/RecordedRequest.h"
#include "support/device/StaleTokens.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <mutex>

namespace cfgvault::test {

// Turns a test device server into a pfSense web interface (2.3 and later) as far
// as a backup and a reboot go. A GET of a page without a session starts one
// (cookie PHPSESSID) and answers the login form, whose request token
// `__csrf_magic` ("sid:…,…", bound to the session) is both in a hidden input
// and in `var csrfMagicToken = "…"`. Every POST must carry the session's token,
// else it is refused with 403 "CSRF check failed". The login (usernamefld,
// passwordfld, login) moves the session to a new id and answers 302; a wrong
// password answers 200 with the login page and "Username or Password
// incorrect". A logged-in /diag_backup.php takes exactly `__csrf_magic`,
// `download=download`, `donotbackuprrd=yes` and answers the configuration as
// an attachment; /diag_reboot.php offers and takes what the release's page does
// (RebootPage) and answers a page that says "Rebooting". A logged-in
// multipart POST of /diag_backup.php with `restore` takes the file part
// `conffile`, as backup.inc's execPost does: a pfSense configuration is
// installed (the next backup answers it) and the page says "The firewall
// configuration has been changed. The firewall is now rebooting."; anything
// else lists its input error. A POST without a logged-in session answers the
// login page.
class PfSenseDevice {
public:
    static const QByteArray User;
    static const QByteArray Password;

    // The reboot page of a range of releases.
    enum class RebootPage {
        // 2.3 to 2.4: a button `Submit` = "Reboot"; any POST reboots.
        Button,
        // 2.5 to 2.7: the list `rebootmode` of "Reboot", "FSCKReboot", "Reroot";
        // takes `rebootmode=Reboot`, `Submit=Submit`.
        Modes,
        // 2.8 and later: the list of "reboot", "fsckreboot", "reroot"; a POST
        // with one of them reboots, one with another mode is redirected to the
        // page (302, Location: /diag_reboot.php), one without a mode gets the form.
        LowercaseModes,
    };

    // Installs itself as the server's handler; the server must outlive it.
    explicit PfSenseDevice(DeviceServer& server);
    ~PfSenseDevice();
    PfSenseDevice(const PfSenseDevice&) = delete;
    PfSenseDevice& operator=(const PfSenseDevice&) = delete;

    // After `after` accepted token-checked POSTs, the next `count` are refused
    // as if their token had gone stale.
    void refuseTokens(int count, int after = 0);
    // Sessions end as soon as they are logged in (the next request finds none).
    void setSessionsExpire(bool expire);
    // The token only in the script variable, not in a hidden input.
    void setTokenOnlyInScript(bool only);
    // Modes unless set.
    void setRebootPage(RebootPage page);

    // The configuration the backup answers until another is restored.
    static QByteArray configuration();
    // The configuration the device holds now.
    QByteArray heldConfiguration() const;
    void setHeldConfiguration(const QByteArray& configuration);
    // Every restore fails as when the appliance cannot install the file.
    void setRefusesRestores(bool refuses);
    // Restores it received, installed or not.
    int restoresReceived() const;

    // Every token and session id handed out so far (to check they leak nowhere).
    QList<QByteArray> secrets() const;

    DeviceReply replyTo(const RecordedRequest& request);

private:
    struct Session {
        bool loggedIn = false;
    };

    DeviceReply page(const RecordedRequest& request, const QByteArray& session, bool fresh);
    DeviceReply post(const RecordedRequest& request, const QByteArray& session);
    DeviceReply loginPage(const QByteArray& session, const QByteArray& notice) const;
    QByteArray rebootForm(const QByteArray& token) const;
    DeviceReply reboot(const RecordedRequest& request, const QByteArray& session) const;
    DeviceReply restore(const RecordedRequest& request);
    QByteArray startSession();
    QByteArray tokenFor(const QByteArray& session) const;

    DeviceServer& m_server;
    mutable std::mutex m_mutex;
    QMap<QByteArray, Session> m_sessions;
    QList<QByteArray> m_secrets;
    int m_issued = 0;
    StaleTokens m_staleTokens;
    bool m_expire = false;
    bool m_scriptOnly = false;
    RebootPage m_rebootPage = RebootPage::Modes;
    QByteArray m_configuration = configuration();
    int m_restores = 0;
    bool m_refusesRestores = false;
};

} // namespace cfgvault::test

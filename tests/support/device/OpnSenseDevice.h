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

// Turns a test device server into an OPNsense (24.1 and later, or 23.1 to 23.7)
// as far as a backup and a reboot go, by API and by its legacy page.
//
// API: Basic authentication with Key:Secret. GET /api/core/backup/download/this
// answers the configuration as an attachment; POST /api/core/system/reboot with
// an empty body answers {"status":"ok"}. Other credentials get 401 and a JSON
// message. The reboot is also taken from a logged-in web session whose
// X-CSRFToken header holds the session's token. Before 24.1 the API has no
// backup controller: its path answers 400 {"message":"controller
// OPNsense\\Core\\Api\\BackupController not found","status":400}, whoever asks.
//
// Legacy page /diag_backup.php: a GET without a session starts one (cookie
// PHPSESSID) whose request token field has a random name; the login form
// holds it as a hidden input. A POST must carry the token in that field or in
// X-CSRFToken, else 403 "CSRF check failed"; a POST without a live session
// answers the login page. The login (usernamefld,
// passwordfld, login=1) answers 302, a wrong one the login page again; a
// logged-in POST of download=download, donotbackuprrd=on answers the
// configuration as an attachment; a logged-in multipart POST with `restore`
// takes the file part `conffile`: an OPNsense configuration is installed (the
// backups answer it from then on) and the page says "The configuration has
// been restored. The system is rebooting now. This may take one minute.";
// anything else lists "The configuration could not be restored.". The API
// has no upload, as no release's has.
class OpnSenseDevice {
public:
    static const QByteArray Key;
    static const QByteArray Secret;
    static const QByteArray User;
    static const QByteArray Password;

    explicit OpnSenseDevice(DeviceServer& server);
    ~OpnSenseDevice();
    OpnSenseDevice(const OpnSenseDevice&) = delete;
    OpnSenseDevice& operator=(const OpnSenseDevice&) = delete;

    // After `after` accepted token-checked POSTs, the next `count` are refused
    // as if their token had gone stale.
    void refuseTokens(int count, int after = 0);
    // Sessions end as soon as they are logged in.
    void setSessionsExpire(bool expire);
    // An API without the backup's controller, as before 24.1.
    void setWithoutBackupApi(bool without);

    static QByteArray configuration();
    // The configuration the device holds now.
    QByteArray heldConfiguration() const;
    void setHeldConfiguration(const QByteArray& configuration);
    // Every restore fails as when the appliance cannot install the file.
    void setRefusesRestores(bool refuses);
    // Restores it received, installed or not.
    int restoresReceived() const;
    // Every token, field name and session id handed out so far.
    QList<QByteArray> secrets() const;

    DeviceReply replyTo(const RecordedRequest& request);

private:
    struct Session {
        QByteArray fieldName;
        QByteArray token;
        bool loggedIn = false;
    };

    bool hasApiKey(const RecordedRequest& request) const;
    bool tokenSent(const RecordedRequest& request, const Session& session) const;
    DeviceReply api(const RecordedRequest& request, const QByteArray& session);
    DeviceReply legacyPage(const RecordedRequest& request, QByteArray session);
    DeviceReply loginPage(const Session& session, const QByteArray& notice) const;
    QByteArray startSession();
    DeviceReply restore(const RecordedRequest& request);

    DeviceServer& m_server;
    mutable std::mutex m_mutex;
    QMap<QByteArray, Session> m_sessions;
    QList<QByteArray> m_secrets;
    int m_issued = 0;
    StaleTokens m_staleTokens;
    bool m_expire = false;
    bool m_withoutBackupApi = false;
    QByteArray m_configuration = configuration();
    int m_restores = 0;
    bool m_refusesRestores = false;
};

} // namespace cfgvault::test

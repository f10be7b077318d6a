#pragma once

#include "device/DeviceSession.h"
#include "device/StaleTokenRetry.h"
#include "device/SuccessorPage.h"
#include "device/WebSession.h"

#include <optional>

namespace cfgvault {

// An OPNsense host (23.1 and later). Its credentials are either an API key and
// secret or the web interface's user name and password, and the device tells
// which only by refusing one way:
//   API: Basic authentication; the backup is GET /api/core/backup/download/this
//        (200, attachment, root `opnsense`), the reboot POST
//        /api/core/system/reboot with an empty body ({"status":"ok"}). A 401,
//        or an API without the endpoint (a 404, or before 24.1 a 400
//        "controller … not found"), sends the attempt on to the pages.
//   Web: the legacy page /diag_backup.php, whose request token field has a name
//        of its own per session: its name and value come from the login form's
//        hidden input and go with every post, the value also as X-CSRFToken.
//        The login posts `usernamefld`, `passwordfld`, `login=1` (a 302); the
//        backup posts `download=download`, `donotbackuprrd=on`; the reboot is
//        the API's, with the session cookie and the X-CSRFToken header.
// A restore has the pages alone, since no release's API takes a configuration:
// after the login it posts the multipart form of the token, `rebootafterrestore`,
// `restore` and the file `conffile`, and the page says "The configuration has
// been restored." or lists its input errors. A host with only an API key and
// secret cannot restore, and the failure says so.
// The way that worked is tried first the next time: it is the kind's note of
// the host (kindState(), "API" or "Web"), which the caller keeps with it and
// hands back in the next setup. When it is refused the other is tried in the
// same attempt. A stale token (403) is fetched anew once per attempt
// (StaleTokenRetry).
class OpnSenseSession : public DeviceSession {
public:
    // The setup's kindState is the way that worked before: "API", "Web", or
    // empty (API first).
    explicit OpnSenseSession(const DeviceSessionSetup& setup);

    void setCancelFlag(const std::atomic<bool>* cancelled) override;
    void setAnswerFolder(const QString& folder) override;
    DeviceAnswer send() override;
    QString url() const override;
    QString kindState() const override;
    DeviceKeyState keyState() const override { return m_web.keyState(); }

    static const QString ApiAccess; // "API"
    static const QString WebAccess; // "Web"

private:
    enum class Way { Api, Web };
    struct Outcome;

    Outcome tryWay(Way way);
    Outcome throughApi();
    Outcome throughPages();
    Outcome logIn();
    static bool answeredInSession(const WebSession::Reply& reply, Outcome& refused);
    Outcome postDownload();
    Outcome postReboot();
    Outcome restoreThroughPages();
    Outcome postRestore();
    static Outcome downloaded(const WebSession::Reply& reply);
    bool refreshToken(Outcome& failed);
    std::optional<WebSession::Reply> postLegacyForm(const WebSession::Fields& fields,
                                                    const StaleTokenRetry::IsStale& isStale,
                                                    Outcome& failed,
                                                    const DeviceForm::File* upload = nullptr);

    DeviceAction m_action;
    std::optional<DeviceForm::File> m_upload; // a restore's configuration
    WebSession m_web;
    Way m_way = Way::Api;
    std::optional<SuccessorPage::Field> m_token;
    StaleTokenRetry m_tokenRetry;
};

} // namespace cfgvault

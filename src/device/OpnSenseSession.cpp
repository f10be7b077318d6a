#include "device/OpnSenseSession.h"

#include "device/RestorePage.h"

namespace cfgvault {

namespace {

const QByteArray LegacyPage = "/diag_backup.php";
const QByteArray BackupApi = "/api/core/backup/download/this";
const QByteArray RebootApi = "/api/core/system/reboot";
const QByteArray FormType = "application/x-www-form-urlencoded";

QString statusText(long status) {
    return QStringLiteral("The device answered with HTTP status %1.").arg(status);
}

// An API without the endpoint: a 404 where the router knows no such path, or,
// on the releases before 24.1, which have no backup controller, a 400
// "controller … not found" whatever the credentials.
bool hasNoSuchApi(const WebSession::Reply& reply) {
    return reply.status == 404 ||
           (reply.status == 400 && SuccessorPage::namesMissingController(reply.body));
}

} // namespace

const QString OpnSenseSession::ApiAccess = QStringLiteral("API");
const QString OpnSenseSession::WebAccess = QStringLiteral("Web");

// One way's result: the answer, and whether the device refused the
// credentials that way (so that the other may be tried).
struct OpnSenseSession::Outcome {
    DeviceAnswer answer;
    bool credentialsRefused = false;

    static Outcome failed(long status, const QString& text, bool refused = false) {
        Outcome outcome;
        outcome.answer.status = status;
        outcome.answer.failure = text;
        outcome.credentialsRefused = refused;
        return outcome;
    }
    static Outcome succeeded(long status, QByteArray body = {}) {
        Outcome outcome;
        outcome.answer.ok = true;
        outcome.answer.status = status;
        outcome.answer.body = std::move(body);
        return outcome;
    }
    static Outcome succeeded(const WebSession::Reply& reply) {
        Outcome outcome = succeeded(reply.status, reply.body);
        outcome.answer.file = reply.file;
        return outcome;
    }
};

// Whether a form posted in a session was answered by its page; else, in
// `refused`, why not: the session's end, a refused token, a status but 200.
bool OpnSenseSession::answeredInSession(const WebSession::Reply& reply, Outcome& refused) {
    if (!reply.failure.isEmpty())
        refused = Outcome::failed(reply.status, reply.failure);
    else if (reply.status == 403)
        refused = Outcome::failed(reply.status,
                                  QStringLiteral("The device refused the form's request token."));
    else if (reply.status == 302 || (reply.status == 200 && SuccessorPage::loginOf(reply.body) !=
                                                                SuccessorPage::Login::None))
        refused = Outcome::failed(
            reply.status,
            QStringLiteral("The device ended the session: it answered with its login page."));
    else if (reply.status != 200)
        refused = Outcome::failed(reply.status, statusText(reply.status));
    else
        return true;
    return false;
}

OpnSenseSession::OpnSenseSession(const DeviceSessionSetup& setup)
    : m_action(setup.action), m_web(setup),
      m_way(setup.kindState == WebAccess ? Way::Web : Way::Api) {
    if (m_action == DeviceAction::Restore)
        m_upload = DeviceForm::restore(setup.configuration).file;
}

void OpnSenseSession::setCancelFlag(const std::atomic<bool>* cancelled) {
    m_web.setCancelFlag(cancelled);
}

void OpnSenseSession::setAnswerFolder(const QString& folder) {
    m_web.setAnswerFolder(folder);
}

QString OpnSenseSession::url() const {
    if (m_action == DeviceAction::Restore)
        return m_web.url(LegacyPage);
    if (m_way == Way::Web && m_action == DeviceAction::Backup)
        return m_web.url(LegacyPage);
    return m_web.url(m_action == DeviceAction::Backup ? BackupApi : RebootApi);
}

QString OpnSenseSession::kindState() const {
    return m_way == Way::Api ? ApiAccess : WebAccess;
}

DeviceAnswer OpnSenseSession::send() {
    if (const Result<void> start = m_web.checkStart(); !start)
        return Outcome::failed(0, start.reason()).answer;
    m_web.begin();
    m_token.reset();
    m_tokenRetry.beginAttempt();
    if (m_action == DeviceAction::Restore)
        return restoreThroughPages().answer;
    const Way first = m_way;
    Outcome outcome = tryWay(first);
    if (!outcome.answer.ok && outcome.credentialsRefused) {
        const Way other = first == Way::Api ? Way::Web : Way::Api;
        Outcome second = tryWay(other);
        if (second.answer.ok || !second.credentialsRefused)
            outcome = std::move(second);
        else
            outcome.answer.failure = QStringLiteral(
                "The device refused the host's credentials, both as an API key and secret "
                "and as the web interface's user name and password.");
        if (second.answer.ok)
            m_way = other;
    }
    return outcome.answer;
}

// A 200 of the API or of the legacy page counts as a backup only as an
// attachment that holds an OPNsense configuration.
OpnSenseSession::Outcome OpnSenseSession::downloaded(const WebSession::Reply& reply) {
    if (!SuccessorPage::isAttachment(reply.contentDisposition))
        return Outcome::failed(reply.status,
                               QStringLiteral("The device answered with a page, not a download."));
    if (!SuccessorPage::hasRoot(reply.body, "opnsense"))
        return Outcome::failed(reply.status,
                               QStringLiteral("The answer is not an OPNsense configuration."));
    return Outcome::succeeded(reply);
}

OpnSenseSession::Outcome OpnSenseSession::tryWay(Way way) {
    return way == Way::Api ? throughApi() : throughPages();
}

OpnSenseSession::Outcome OpnSenseSession::throughApi() {
    const WebSession::Reply reply =
        m_action == DeviceAction::Backup
            ? m_web.exchange({.path = BackupApi, .basicAuth = true})
            : m_web.exchange({.post = true, .path = RebootApi, .basicAuth = true});
    if (!reply.failure.isEmpty())
        return Outcome::failed(reply.status, reply.failure);
    if (reply.status == 401 || hasNoSuchApi(reply))
        return Outcome::failed(
            reply.status,
            QStringLiteral("The device's API refused the key and secret (HTTP status %1).")
                .arg(reply.status),
            true);
    if (reply.status != 200)
        return Outcome::failed(reply.status, statusText(reply.status));
    if (m_action == DeviceAction::Reboot) {
        if (!SuccessorPage::statusIsOk(reply.body))
            return Outcome::failed(reply.status,
                                   QStringLiteral("The device did not confirm the reboot."));
        return Outcome::succeeded(reply);
    }
    return downloaded(reply);
}

// The API takes no configuration (its backup controller lists, diffs, reverts
// to the device's own history and downloads): a restore goes through the
// legacy page, which needs the web interface's user name and password.
OpnSenseSession::Outcome OpnSenseSession::restoreThroughPages() {
    Outcome login = logIn();
    if (login.answer.ok)
        return postRestore();
    if (login.credentialsRefused)
        login.answer.failure = QStringLiteral(
            "The device refused the host's credentials as the web interface's user name and "
            "password. OPNsense's API has no upload of a configuration, so a host that has only "
            "an API key and secret cannot restore: give it a user name and password of the web "
            "interface.");
    login.answer.lasting = login.credentialsRefused;
    return login;
}

OpnSenseSession::Outcome OpnSenseSession::throughPages() {
    const Outcome login = logIn();
    if (!login.answer.ok)
        return login;
    return m_action == DeviceAction::Backup ? postDownload() : postReboot();
}

// Fetches the legacy page for its token field: the login form's before the
// login, any form's after it.
bool OpnSenseSession::refreshToken(Outcome& failed) {
    const WebSession::Reply reply = m_web.exchange({.path = LegacyPage});
    if (!reply.failure.isEmpty()) {
        failed = Outcome::failed(reply.status, reply.failure);
        return false;
    }
    if (reply.status != 200) {
        failed = Outcome::failed(reply.status, statusText(reply.status));
        return false;
    }
    m_token = SuccessorPage::opnSenseCsrfField(reply.body);
    if (!m_token) {
        failed = Outcome::failed(reply.status,
                                 QStringLiteral("The device's page holds no request token."));
        return false;
    }
    m_web.keepSecret(m_token->name);
    m_web.keepSecret(m_token->value);
    return true;
}

// A form of the legacy page, posted with the session's request token as a field
// and as the X-CSRFToken header, and once more with a fresh token when the
// device takes the one it has for stale.
std::optional<WebSession::Reply>
OpnSenseSession::postLegacyForm(const WebSession::Fields& fields,
                                const StaleTokenRetry::IsStale& isStale, Outcome& failed,
                                const DeviceForm::File* upload) {
    return m_tokenRetry.post(
        [&] {
            WebSession::Fields withToken{{m_token->name, m_token->value}};
            withToken += fields;
            if (upload) {
                const WebSession::Multipart form = WebSession::multipart(withToken, *upload);
                return m_web.exchange({.post = true,
                                       .path = LegacyPage,
                                       .body = form.body,
                                       .contentType = form.contentType,
                                       .csrfToken = m_token->value});
            }
            return m_web.exchange({.post = true,
                                   .path = LegacyPage,
                                   .body = WebSession::urlEncoded(withToken),
                                   .contentType = FormType,
                                   .csrfToken = m_token->value});
        },
        isStale, [&] { return refreshToken(failed); });
}

OpnSenseSession::Outcome OpnSenseSession::logIn() {
    const DeviceTarget& target = m_web.target();
    Outcome failed;
    if (!refreshToken(failed))
        return failed;
    const std::optional<WebSession::Reply> sent =
        postLegacyForm({{"usernamefld", target.user.toUtf8()},
                        {"passwordfld", target.password.toUtf8()},
                        {"login", "1"}},
                       StaleTokenRetry::refusesToken, failed);
    if (!sent)
        return failed;
    const WebSession::Reply& reply = *sent;
    if (!reply.failure.isEmpty())
        return Outcome::failed(reply.status, reply.failure);
    if (reply.status == 302)
        return Outcome::succeeded(reply.status);
    if (reply.status == 403)
        return Outcome::failed(reply.status,
                               QStringLiteral("The device refused the form's request token."));
    if (reply.status == 200 && SuccessorPage::loginOf(reply.body) != SuccessorPage::Login::None)
        return Outcome::failed(
            reply.status, QStringLiteral("The device refused the user name or password."), true);
    return Outcome::failed(reply.status, statusText(reply.status));
}

OpnSenseSession::Outcome OpnSenseSession::postDownload() {
    Outcome failed;
    const std::optional<WebSession::Reply> sent = postLegacyForm(
        {{"download", "download"}, {"donotbackuprrd", "on"}}, StaleTokenRetry::isForbidden, failed);
    if (!sent)
        return failed;
    const WebSession::Reply& reply = *sent;
    if (Outcome refused; !answeredInSession(reply, refused))
        return refused;
    return downloaded(reply);
}

// The whole configuration (no restore areas), the device to reboot after it;
// its console settings and its own history of configurations are not kept
// back, so the device holds the version as it was kept. The page answers
// "The configuration has been restored." (and "The system is rebooting now."
// unless its interfaces do not match, when it waits), or its input errors.
OpnSenseSession::Outcome OpnSenseSession::postRestore() {
    Outcome failed;
    const std::optional<WebSession::Reply> sent =
        postLegacyForm({{"rebootafterrestore", "on"}, {"restore", "Restore configuration"}},
                       StaleTokenRetry::isForbidden, failed, &*m_upload);
    if (!sent)
        return failed;
    const WebSession::Reply& reply = *sent;
    if (Outcome refused; !answeredInSession(reply, refused))
        return refused;
    if (reply.body.contains("The configuration has been restored."))
        return Outcome::succeeded(reply.status);
    const std::optional<QString> error = RestorePage::inputError(reply.body);
    Outcome refused = Outcome::failed(
        reply.status, error ? QStringLiteral("The device refused the configuration: %1").arg(*error)
                            : QStringLiteral("The device did not confirm the restore."));
    refused.answer.lasting = error.has_value();
    return refused;
}

OpnSenseSession::Outcome OpnSenseSession::postReboot() {
    Outcome failed;
    const std::optional<WebSession::Reply> sent = m_tokenRetry.post(
        [&] {
            return m_web.exchange({.post = true, .path = RebootApi, .csrfToken = m_token->value});
        },
        StaleTokenRetry::isForbidden, [&] { return refreshToken(failed); });
    if (!sent)
        return failed;
    const WebSession::Reply& reply = *sent;
    if (!reply.failure.isEmpty())
        return Outcome::failed(reply.status, reply.failure);
    if (reply.status == 401)
        return Outcome::failed(
            reply.status,
            QStringLiteral("The device ended the session: its API refused the session."));
    if (reply.status != 200)
        return Outcome::failed(reply.status, statusText(reply.status));
    if (!SuccessorPage::statusIsOk(reply.body))
        return Outcome::failed(reply.status,
                               QStringLiteral("The device did not confirm the reboot."));
    return Outcome::succeeded(reply);
}

} // namespace cfgvault

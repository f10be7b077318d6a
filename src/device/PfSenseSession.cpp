#include "device/PfSenseSession.h"

#include "device/RequestToken.h"
#include "device/RestorePage.h"
#include "device/StaleTokenRetry.h"
#include "device/SuccessorPage.h"

namespace cfgvault {

namespace {

const QByteArray BackupPage = "/diag_backup.php";
const QByteArray RebootPage = "/diag_reboot.php";
const QByteArray FormType = "application/x-www-form-urlencoded";

DeviceAnswer failure(long status, const QString& text) {
    DeviceAnswer answer;
    answer.status = status;
    answer.failure = text;
    return answer;
}

QString statusText(long status) {
    return QStringLiteral("The device answered with HTTP status %1.").arg(status);
}

QString sessionEnded() {
    return QStringLiteral("The device ended the session: it answered with its login page.");
}

// 2.8 and later send a mode they do not know back to the reboot page, and
// would do so at every attempt.
DeviceAnswer rebootRefused(long status, const QByteArray& mode) {
    DeviceAnswer answer = failure(
        status, QStringLiteral("The device refused the reboot mode \"%1\": it answered with "
                               "its reboot page again.")
                    .arg(QString::fromLatin1(mode)));
    answer.lasting = true;
    return answer;
}

// What the backup page answers to a restore it took: its note of the reboot
// to come, "The firewall configuration has been changed. The firewall is now
// rebooting."
bool saysRestored(const QByteArray& page) {
    return page.contains("The firewall is now rebooting");
}

// A restored configuration whose interfaces the device does not have: the
// page sends the browser to the assignments, and the device waits there
// without a reboot.
const QLatin1String InterfacesPage("/interfaces_assign.php");

QString tokenRefused() {
    return QStringLiteral("The device refused the form's request token (CSRF check failed).");
}

} // namespace

PfSenseSession::PfSenseSession(const DeviceSessionSetup& setup)
    : m_action(setup.action), m_web(setup) {
    if (m_action == DeviceAction::Restore)
        m_upload = DeviceForm::restore(setup.configuration).file;
}

void PfSenseSession::setCancelFlag(const std::atomic<bool>* cancelled) {
    m_web.setCancelFlag(cancelled);
}

void PfSenseSession::setAnswerFolder(const QString& folder) {
    m_web.setAnswerFolder(folder);
}

QString PfSenseSession::url() const {
    return m_web.url(m_action == DeviceAction::Reboot ? RebootPage : BackupPage);
}

DeviceAnswer PfSenseSession::send() {
    if (const Result<void> start = m_web.checkStart(); !start)
        return failure(0, start.reason());
    m_web.begin();
    m_tokenRetry.beginAttempt();
    const DeviceAnswer login = logIn();
    if (!login.ok)
        return login;
    return postJob(m_action == DeviceAction::Reboot ? RebootPage : BackupPage);
}

// The job's fields. The reboot takes the mode its page offers: 2.8 and later
// refuse any spelling but their own, and the pages before 2.5 offer no mode
// and reboot on any post.
WebSession::Fields PfSenseSession::jobFields(const QByteArray& form) const {
    if (m_action == DeviceAction::Backup)
        return {{"download", "download"}, {"donotbackuprrd", "yes"}};
    // The whole configuration ("restorearea" empty), not encrypted; the button's
    // field is what 2.3.1 and later look for.
    if (m_action == DeviceAction::Restore)
        return {{"restorearea", ""}, {"restore", "Restore Configuration"}};
    return {{"rebootmode", SuccessorPage::plainRebootMode(form).value_or("Reboot")},
            {"Submit", "Submit"}};
}

// The page's token. Before the login the page is the login form; after it, a
// login page means the session has ended.
std::optional<QByteArray> PfSenseSession::fetchToken(const QByteArray& page, bool loggedIn,
                                                     DeviceAnswer& failed, QByteArray* form) {
    const WebSession::Reply reply = m_web.exchange({.path = page});
    if (!reply.failure.isEmpty()) {
        failed = failure(reply.status, reply.failure);
        return std::nullopt;
    }
    if (reply.status != 200) {
        failed = failure(reply.status, loggedIn && reply.status == 302 ? sessionEnded()
                                                                       : statusText(reply.status));
        return std::nullopt;
    }
    if (loggedIn && SuccessorPage::loginOf(reply.body) != SuccessorPage::Login::None) {
        failed = failure(reply.status, sessionEnded());
        return std::nullopt;
    }
    const std::optional<QByteArray> token = SuccessorPage::csrfMagicToken(reply.body);
    if (!token) {
        failed = failure(reply.status, QStringLiteral("The device's page holds no request token."));
        return std::nullopt;
    }
    m_web.keepSecret(*token);
    if (form)
        *form = reply.body;
    return token;
}

// A form posted to `page` with the request token first among its fields, and
// once more with a token fetched again when the device refuses the one it has.
// `fields` is asked at each post: a refetched page may offer other choices.
// With `upload`, the form goes as multipart/form-data with the file last.
std::optional<WebSession::Reply>
PfSenseSession::postWithToken(const QByteArray& page, std::optional<QByteArray>& token,
                              const std::function<WebSession::Fields()>& fields,
                              const std::function<std::optional<QByteArray>()>& fetchAgain,
                              const DeviceForm::File* upload) {
    return m_tokenRetry.post(
        [&] {
            WebSession::Fields withToken{{RequestToken::FieldName, *token}};
            withToken += fields();
            if (upload) {
                const WebSession::Multipart form = WebSession::multipart(withToken, *upload);
                return m_web.exchange({.post = true,
                                       .path = page,
                                       .body = form.body,
                                       .contentType = form.contentType});
            }
            return m_web.exchange({.post = true,
                                   .path = page,
                                   .body = WebSession::urlEncoded(withToken),
                                   .contentType = FormType});
        },
        StaleTokenRetry::refusesToken,
        [&] {
            token = fetchAgain();
            return token.has_value();
        });
}

DeviceAnswer PfSenseSession::logIn() {
    const DeviceTarget& target = m_web.target();
    DeviceAnswer failed;
    std::optional<QByteArray> token = fetchToken(BackupPage, false, failed);
    if (!token)
        return failed;
    const std::optional<WebSession::Reply> sent = postWithToken(
        BackupPage, token,
        [&] {
            return WebSession::Fields{{"usernamefld", target.user.toUtf8()},
                                      {"passwordfld", target.password.toUtf8()},
                                      {"login", "Sign In"}};
        },
        [&] { return fetchToken(BackupPage, false, failed); });
    if (!sent)
        return failed;
    const WebSession::Reply& reply = *sent;
    if (!reply.failure.isEmpty())
        return failure(reply.status, reply.failure);
    if (reply.status == 302) {
        DeviceAnswer answer;
        answer.ok = true;
        answer.status = reply.status;
        return answer;
    }
    if (StaleTokenRetry::refusesToken(reply))
        return failure(reply.status, tokenRefused());
    if (reply.status == 200 && SuccessorPage::loginOf(reply.body) != SuccessorPage::Login::None)
        return failure(reply.status, QStringLiteral("The device refused the user name or password "
                                                    "(Username or Password incorrect)."));
    return failure(reply.status, statusText(reply.status));
}

// A restore the page answered without its note: its input errors say why
// ("The configuration could not be restored.", "A full configuration restore
// was selected but a pfsense tag could not be located."), and the same file
// meets them again.
DeviceAnswer PfSenseSession::restoreRefused(const WebSession::Reply& reply) {
    const std::optional<QString> error = RestorePage::inputError(reply.body);
    if (!error)
        return failure(reply.status, QStringLiteral("The device did not confirm the restore."));
    DeviceAnswer answer = failure(
        reply.status, QStringLiteral("The device refused the configuration: %1").arg(*error));
    answer.lasting = true;
    return answer;
}

DeviceAnswer PfSenseSession::postJob(const QByteArray& page) {
    DeviceAnswer failed;
    QByteArray form;
    std::optional<QByteArray> token = fetchToken(page, true, failed, &form);
    if (!token)
        return failed;
    WebSession::Fields job;
    const std::optional<WebSession::Reply> sent = postWithToken(
        page, token,
        [&] {
            job = jobFields(form);
            return job;
        },
        [&] { return fetchToken(page, true, failed, &form); }, m_upload ? &*m_upload : nullptr);
    if (!sent)
        return failed;
    const WebSession::Reply& reply = *sent;
    if (!reply.failure.isEmpty())
        return failure(reply.status, reply.failure);
    if (StaleTokenRetry::refusesToken(reply))
        return failure(reply.status, tokenRefused());
    if (m_action == DeviceAction::Restore && reply.status == 302 &&
        reply.redirectPath == InterfacesPage) {
        DeviceAnswer answer = failure(
            reply.status,
            QStringLiteral("The device took the configuration, but its interfaces do not match "
                           "it: assign them on the device (Interfaces > Assignments); it does "
                           "not reboot by itself."));
        answer.lasting = true;
        return answer;
    }
    if (reply.status == 302 && page == RebootPage &&
        reply.redirectPath == QLatin1String(RebootPage))
        return rebootRefused(reply.status, job.front().second);
    if (reply.status == 302 ||
        (reply.status == 200 && SuccessorPage::loginOf(reply.body) != SuccessorPage::Login::None))
        return failure(reply.status, sessionEnded());
    if (reply.status != 200)
        return failure(reply.status, statusText(reply.status));
    if (m_action == DeviceAction::Reboot) {
        if (!SuccessorPage::saysRebooting(reply.body))
            return failure(reply.status, QStringLiteral("The device did not confirm the reboot."));
    } else if (m_action == DeviceAction::Restore) {
        if (!saysRestored(reply.body))
            return restoreRefused(reply);
    } else if (!SuccessorPage::isAttachment(reply.contentDisposition)) {
        return failure(reply.status,
                       QStringLiteral("The device answered with a page, not a download."));
    } else if (!SuccessorPage::hasRoot(reply.body, "pfsense")) {
        return failure(reply.status, QStringLiteral("The answer is not a pfSense configuration."));
    }
    DeviceAnswer answer;
    answer.ok = true;
    answer.status = reply.status;
    answer.body = reply.body;
    answer.file = reply.file;
    return answer;
}

} // namespace cfgvault

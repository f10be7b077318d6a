/*
 * Answers HTTP requests as the pfSense web interface would, for tests of login, backup, restore
 * and reboot. Every request enters through replyTo, which takes the lock, resolves the session
 * cookie and hands a GET to page and anything else to post. A client first has to GET a page for a
 * session and its token, then log in, and then use the new session id with a token fetched anew.
 * Tokens are not stored but computed from the session id, so the session map holds just the login
 * state. The private helpers run under the lock taken by replyTo and must not take it again.
 */
#include "support/device/PfSenseDevice.h"

#include "support/device/MonowallDevice.h"
#include "support/device/SuccessorForms.h"

namespace cfgvault::test {

using namespace SuccessorForms;

namespace {

const QByteArray SessionCookie = "PHPSESSID";

DeviceReply csrfFailed() {
    return DeviceReply::withStatus(403,
                                   "<html><head><title>CSRF check failed</title></head>"
                                   "<body>CSRF check failed. Your form session may have "
                                   "expired, or you may not have cookies enabled.</body></html>");
}

} // namespace

const QByteArray PfSenseDevice::User = "admin";
// The space and the ampersand have to be form-encoded by the client; sent raw, the ampersand would
// split the field and the login would fail.
const QByteArray PfSenseDevice::Password = "pf-s3cret & more";

// The captured pointer ties the handler to this object, which therefore must not move while it is
// installed.
PfSenseDevice::PfSenseDevice(DeviceServer& server) : m_server(server) {
    m_server.setHandler([this](const RecordedRequest& request) { return replyTo(request); });
}

// Without this the server would keep a handler that points to a destroyed object.
PfSenseDevice::~PfSenseDevice() {
    m_server.setHandler(nullptr);
}

// The numbers count only POSTs whose token was right. With count 1 and after 0, the first login
// attempt is refused although its token matches, and a repeated attempt passes.
void PfSenseDevice::refuseTokens(int count, int after) {
    std::lock_guard lock(m_mutex);
    m_staleTokens.refuse(count, after);
}

void PfSenseDevice::setSessionsExpire(bool expire) {
    std::lock_guard lock(m_mutex);
    m_expire = expire;
}

// Drops the hidden input from the login form, so a client has to read the token from the script
// variable there.
void PfSenseDevice::setTokenOnlyInScript(bool only) {
    std::lock_guard lock(m_mutex);
    m_scriptOnly = only;
}

// Governs both the form shown and the POST accepted, so set it before the client fetches the form.
// A client that read "Reboot" under Modes and posts it under LowercaseModes is redirected, because
// the comparison is case-sensitive.
void PfSenseDevice::setRebootPage(RebootPage page) {
    std::lock_guard lock(m_mutex);
    m_rebootPage = page;
}

// Returns the list as it stands at the time of the call; sessions started later are not in it.
QList<QByteArray> PfSenseDevice::secrets() const {
    std::lock_guard lock(m_mutex);
    return m_secrets;
}

QByteArray PfSenseDevice::configuration() {
    return "<?xml version=\"1.0\"?>\n<pfsense>\n\t<version>22.9</version>\n"
           "\t<system><hostname>pfSense</hostname></system>\n</pfsense>\n";
}

QByteArray PfSenseDevice::heldConfiguration() const {
    std::lock_guard lock(m_mutex);
    return m_configuration;
}

// Stores the bytes unchecked, unlike restore, and does not count as a restore.
void PfSenseDevice::setHeldConfiguration(const QByteArray& configuration) {
    std::lock_guard lock(m_mutex);
    m_configuration = configuration;
}

void PfSenseDevice::setRefusesRestores(bool refuses) {
    std::lock_guard lock(m_mutex);
    m_refusesRestores = refuses;
}

int PfSenseDevice::restoresReceived() const {
    std::lock_guard lock(m_mutex);
    return m_restores;
}

// One lock covers the whole request, so its session lookup, token check and reply see the same
// settings.
DeviceReply PfSenseDevice::replyTo(const RecordedRequest& request) {
    std::lock_guard lock(m_mutex);
    QByteArray session = cookie(request, SessionCookie);
    // Clearing an unknown id guarantees that a non-empty id is in the map, so the later operator[]
    // lookups cannot create sessions by accident.
    if (!m_sessions.contains(session))
        session.clear();
    // Only a GET can start a session for a visitor. A POST without a live one goes on with an
    // empty id and is refused in post.
    if (request.method == "GET") {
        const bool fresh = session.isEmpty();
        if (fresh)
            session = startSession();
        return page(request, session, fresh);
    }
    return post(request, session);
}

// Ids are numbered, "pf1c0ffee" and then "pf2c0ffee", so no two sessions of one device share an
// id. The caller must hold the lock.
QByteArray PfSenseDevice::startSession() {
    const QByteArray session = "pf" + QByteArray::number(++m_issued) + "c0ffee";
    m_sessions.insert(session, Session{});
    // Id and token are recorded together and never taken out, so those of a session replaced at
    // login remain listed.
    m_secrets << session << tokenFor(session);
    return session;
}

// Depends on the session id alone, so a page and the POST that answers it agree without storing
// anything. A token stays valid for as long as its session does, and a new id brings a new token.
QByteArray PfSenseDevice::tokenFor(const QByteArray& session) const {
    return "sid:" + derived("pfsense-secret", session) + ",1718000000";
}

DeviceReply PfSenseDevice::loginPage(const QByteArray& session, const QByteArray& notice) const {
    const QByteArray token = tokenFor(session);
    // The script variable below carries the token in either case; only this input depends on the
    // switch.
    const QByteArray hidden =
        m_scriptOnly ? QByteArray()
                     : "<input type='hidden' name='__csrf_magic' value=\"" + token + "\" />";
    DeviceReply reply = DeviceReply::ok(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><title>pfSense - Login</title>\n"
        "<script type=\"text/javascript\">var csrfMagicToken = \"" +
        token + "\";var csrfMagicName = \"__csrf_magic\";</script></head>\n<body>\n" + notice +
        "<form method=\"post\" action=\"/diag_backup.php\">" + hidden +
        "\n<input type=\"text\" id=\"usernamefld\" name=\"usernamefld\" class=\"form-control\">\n"
        "<input type=\"password\" id=\"passwordfld\" name=\"passwordfld\">\n"
        "<button type=\"submit\" name=\"login\" value=\"Sign In\">Sign In</button>\n"
        "</form></body></html>\n");
    return reply;
}

// Any path is answered with status 200: the login form before the login, and a small form with the
// token after it. Only the reboot path has a form of its own.
DeviceReply PfSenseDevice::page(const RecordedRequest& request, const QByteArray& session,
                                bool fresh) {
    DeviceReply reply;
    if (!m_sessions[session].loggedIn) {
        reply = loginPage(session, {});
    } else {
        const QByteArray token = tokenFor(session);
        const QByteArray form = request.target == "/diag_reboot.php"
                                    ? rebootForm(token)
                                    : "<form method=\"post\">"
                                      "<input type='hidden' name='__csrf_magic' value=\"" +
                                          token + "\" /><button name=\"Submit\">Go</button></form>";
        reply = DeviceReply::ok("<html><head><title>pfSense - " + request.target +
                                "</title><script>var csrfMagicToken = \"" + token +
                                "\";</script></head><body>" + form + "</body></html>\n");
    }
    // Appended after either branch, so the cookie goes out with whichever page was built.
    if (fresh)
        reply.headers << "Set-Cookie: " + SessionCookie + "=" + session + "; path=/; HttpOnly";
    return reply;
}

DeviceReply PfSenseDevice::post(const RecordedRequest& request, const QByteArray& session) {
    const Fields fields = fieldsOf(request);
    // The empty id is tested first, so a POST without a live session is refused whatever token it
    // carries. The OPNsense page answers the login form in that case.
    if (session.isEmpty() || field(fields, "__csrf_magic") != tokenFor(session))
        return csrfFailed();
    // Comes after the token check and before the login check, so logins and logged-in POSTs use up
    // the same counter.
    if (m_staleTokens.next())
        return csrfFailed();
    if (!m_sessions[session].loggedIn) {
        // A valid token without a login attempt shows the form again with no error notice. Any
        // non-empty login value counts as an attempt.
        if (field(fields, "login").isEmpty())
            return loginPage(session, {});
        if (field(fields, "usernamefld") != User || field(fields, "passwordfld") != Password)
            return loginPage(session, "<div class=\"alert alert-danger\">Username or Password "
                                      "incorrect</div>\n");
        // A login moves the session to a new id, and the token with it.
        m_sessions.remove(session);
        const QByteArray moved = startSession();
        m_sessions[moved].loggedIn = true;
        DeviceReply reply = DeviceReply::withStatus(302, {});
        reply.headers << "Location: /diag_backup.php"
                      << "Set-Cookie: " + SessionCookie + "=" + moved + "; path=/; HttpOnly";
        // The redirect still carries the cookie of the removed session. The next GET does not find
        // that id and starts another session at the login form.
        if (m_expire)
            m_sessions.remove(moved);
        return reply;
    }
    // Must precede the download check, whose exact field comparison would otherwise answer a
    // restore with the plain backup page.
    if (request.target == "/diag_backup.php" && !field(fields, "restore").isEmpty())
        return restore(request);
    if (request.target == "/diag_backup.php") {
        // The whole set of fields is compared, so one extra, missing or differently valued field
        // gives the plain page with status 200 and no attachment.
        const Fields wanted{{"__csrf_magic", tokenFor(session)},
                            {"download", "download"},
                            {"donotbackuprrd", "yes"}};
        if (fields != wanted)
            return DeviceReply::ok("<html><body>Backup &amp; Restore</body></html>");
        DeviceReply reply = DeviceReply::ok(m_configuration);
        reply.headers << "Content-Type: application/octet-stream"
                      << "Content-Disposition: attachment; "
                         "filename=\"config-pfSense.home.arpa-20240610.xml\"";
        return reply;
    }
    if (request.target == "/diag_reboot.php")
        return reboot(request, session);
    // Unknown paths are noticed only here, after the login; before it, any path accepts the login
    // form.
    return DeviceReply::withStatus(404, "<html><body>Not Found</body></html>");
}

DeviceReply PfSenseDevice::restore(const RecordedRequest& request) {
    // Counts each upload that got past the token and login checks, before its content is looked
    // at.
    ++m_restores;
    // Every error is a page with status 200, so the listed message is what tells a client that the
    // restore failed.
    auto errors = [](const QByteArray& error) {
        return DeviceReply::ok("<html><body><div class=\"alert alert-danger input-errors\">"
                               "<p>The following input errors were detected:</p><ul><li>" +
                               error + "</li></ul></div></body></html>");
    };
    const std::optional<MonowallDevice::Part> file = MonowallDevice::part(request, "conffile");
    if (!file || !file->file)
        return errors("The configuration could not be restored (file upload error).");
    // Needed before the tag search, which an empty file would also fail, but with a different
    // message.
    if (file->value.isEmpty())
        return errors("The uploaded file is empty.");
    // A non-empty restorearea is refused even when the file is a full configuration, so a client
    // has to leave it empty or out.
    if (!field(fieldsOf(request), "restorearea").isEmpty() || !file->value.contains("<pfsense>"))
        return errors("A full configuration restore was selected but a pfsense tag could not be "
                      "located.");
    // Checked last, so a faulty upload still gets its own message while the switch is on.
    if (m_refusesRestores)
        return errors("The configuration could not be restored.");
    // Only here does the held configuration change; every earlier return leaves it as it was.
    m_configuration = file->value;
    return DeviceReply::ok(
        "<html><body><br/><form action=\"diag_reboot.php\" method=\"post\">"
        "<input name=\"Submit\" type=\"hidden\" value=\"Yes\" /><div class=\"alert alert-info "
        "clearfix\" role=\"alert\"><div class=\"pull-left\">The firewall configuration has "
        "been changed.<br />The firewall is now rebooting.</div></div><br /></form>"
        "</body></html>");
}

// The form as each release's page renders it (the list by the form classes of
// 2.5 and later, the button by hand before).
QByteArray PfSenseDevice::rebootForm(const QByteArray& token) const {
    const QByteArray hidden = "<input type='hidden' name='__csrf_magic' value=\"" + token + "\" />";
    if (m_rebootPage == RebootPage::Button)
        return "<form action=\"diag_reboot.php\" method=\"post\">" + hidden +
               "<button type=\"submit\" class=\"btn btn-danger pull-center\" name=\"Submit\" "
               "value=\"Reboot\" title=\"Reboot the system\">\n<i class=\"fa fa-refresh\"></i>"
               "\nReboot\n</button></form>";
    // The two list variants differ only in the spelling of the option values, which has to match
    // what reboot compares against.
    const bool lowercase = m_rebootPage == RebootPage::LowercaseModes;
    return "<form class=\"form-horizontal\" method=\"post\">" + hidden +
           "<label class=\"col-sm-2 control-label\"><span class=\"element-required\">Reboot "
           "Method</span></label>\n\t<select class=\"form-control\" name=\"rebootmode\" "
           "id=\"rebootmode\">\n\t\t<option value=\"" +
           QByteArray(lowercase ? "reboot" : "Reboot") +
           "\">Normal Reboot</option><option value=\"" +
           QByteArray(lowercase ? "fsckreboot" : "FSCKReboot") +
           "\">Reboot with Filesystem Check</option><option value=\"" +
           QByteArray(lowercase ? "reroot" : "Reroot") +
           "\">Reroot</option>\n\t</select>\n<button class=\"btn btn-primary\" type=\"submit\" "
           "value=\"Submit\" name=\"Submit\" id=\"Submit\"><i class=\"fa-solid "
           "fa-wrench icon-embed-btn\"> </i>Submit</button></form>";
}

// Decides which reply to give and changes no state: sessions and configuration are the same after
// a reboot. The token was already checked in post.
DeviceReply PfSenseDevice::reboot(const RecordedRequest& request, const QByteArray& session) const {
    const Fields fields = fieldsOf(request);
    // Tells a missing rebootmode field from an empty one, which LowercaseModes answers
    // differently.
    bool hasMode = false;
    for (const auto& entry : fields)
        hasMode = hasMode || entry.first == "rebootmode";
    const QByteArray mode = field(fields, "rebootmode");
    bool rebooting = false;
    switch (m_rebootPage) {
    case RebootPage::Button:
        // The form's content does not matter for this page; a POST with a valid token is enough.
        rebooting = true;
        break;
    case RebootPage::Modes:
        // Both values are required. "FSCKReboot" or a missing Submit leaves rebooting false and
        // ends in the 404 below.
        rebooting = mode == "Reboot" && field(fields, "Submit") == "Submit";
        break;
    case RebootPage::LowercaseModes:
        // Without the field the form comes back with status 200, while an empty "rebootmode="
        // counts as present and is redirected below. Neither reply contains the word "Rebooting"
        // that marks success.
        if (!hasMode)
            return DeviceReply::ok("<html><body>" + rebootForm(tokenFor(session)) +
                                   "</body></html>");
        if (mode != "reboot" && mode != "fsckreboot" && mode != "reroot") {
            DeviceReply reply = DeviceReply::withStatus(302, {});
            reply.headers << "Location: /diag_reboot.php";
            return reply;
        }
        rebooting = true;
        break;
    }
    if (!rebooting)
        return DeviceReply::withStatus(404, "<html><body>Not Found</body></html>");
    return DeviceReply::ok("<html><body><div class=\"alert\">The system is rebooting now. "
                           "This may take one minute or so.</div>"
                           "<p>Rebooting</p></body></html>");
}

} // namespace cfgvault::test

/*
 * Answers HTTP requests as an OPNsense appliance would, for tests of backup, restore and reboot.
 * The constructor installs replyTo as the server's handler; it takes the lock, looks up the
 * session cookie and passes the request to the API branch or to the legacy backup page. Both
 * branches serve the same held configuration, check tokens against the same session map and draw
 * on the same stale token counter. The private helpers rely on the lock that replyTo already
 * holds, so none of them may take it again.
 */
#include "support/device/OpnSenseDevice.h"

#include "support/device/MonowallDevice.h"
#include "support/device/SuccessorForms.h"

namespace cfgvault::test {

using namespace SuccessorForms;

namespace {

const QByteArray SessionCookie = "PHPSESSID";

// The API branch builds its replies here, except for the configuration attachment and the CSRF
// refusal, which are not JSON.
DeviceReply json(int status, const QByteArray& body) {
    DeviceReply reply = DeviceReply::withStatus(status, body);
    reply.headers << "Content-Type: application/json; charset=UTF-8";
    return reply;
}

DeviceReply unauthorized() {
    return json(401, "{\"status\":401,\"message\":\"Authentication Failed\"}");
}

DeviceReply csrfFailed() {
    return DeviceReply::withStatus(403, "<html><body>CSRF check failed</body></html>");
}

} // namespace

const QByteArray OpnSenseDevice::Key = "w86XNZob/8Oq8aC5r0kbNarNtdpoQU781fyoeaOBQsBwkXUt";
const QByteArray OpnSenseDevice::Secret = "XeF90IZuJ1qzUm/PocdKPF+4x2f27oKwdDkUmiAghnZMDL85";
const QByteArray OpnSenseDevice::User = "root";
const QByteArray OpnSenseDevice::Password = "opn-s3cret";

// The handler captures this object's address, so the object has to stay in place for as long as
// the handler is installed.
OpnSenseDevice::OpnSenseDevice(DeviceServer& server) : m_server(server) {
    m_server.setHandler([this](const RecordedRequest& request) { return replyTo(request); });
}

// Detaches the handler so that the server cannot call into a destroyed object. The server must
// therefore still exist at this point.
OpnSenseDevice::~OpnSenseDevice() {
    m_server.setHandler(nullptr);
}

// Only POSTs that already carried the right token reach the counter, so a wrong token or an API
// key request uses up neither number. With count 1 and after 1, a login passes and the download
// that follows it gets the 403.
void OpnSenseDevice::refuseTokens(int count, int after) {
    std::lock_guard lock(m_mutex);
    m_staleTokens.refuse(count, after);
}

void OpnSenseDevice::setSessionsExpire(bool expire) {
    std::lock_guard lock(m_mutex);
    m_expire = expire;
}

// Affects only paths under /api/core/backup/. The reboot endpoint and the legacy page answer as
// before.
void OpnSenseDevice::setWithoutBackupApi(bool without) {
    std::lock_guard lock(m_mutex);
    m_withoutBackupApi = without;
}

QList<QByteArray> OpnSenseDevice::secrets() const {
    std::lock_guard lock(m_mutex);
    return m_secrets;
}

// The initial content of the held configuration. It contains the opnsense opening tag that restore
// looks for, so uploading it again is accepted.
QByteArray OpnSenseDevice::configuration() {
    return "<?xml version=\"1.0\"?>\n<opnsense>\n  <version>24.1</version>\n"
           "  <system><hostname>OPNsense</hostname></system>\n</opnsense>\n";
}

QByteArray OpnSenseDevice::heldConfiguration() const {
    std::lock_guard lock(m_mutex);
    return m_configuration;
}

// Replaces the configuration without the checks that restore makes, so a test can hold content
// that an upload would be refused for.
void OpnSenseDevice::setHeldConfiguration(const QByteArray& configuration) {
    std::lock_guard lock(m_mutex);
    m_configuration = configuration;
}

void OpnSenseDevice::setRefusesRestores(bool refuses) {
    std::lock_guard lock(m_mutex);
    m_refusesRestores = refuses;
}

int OpnSenseDevice::restoresReceived() const {
    std::lock_guard lock(m_mutex);
    return m_restores;
}

DeviceReply OpnSenseDevice::restore(const RecordedRequest& request) {
    // Counted before any check, so refused uploads are included. Requests stopped earlier, by a
    // bad token or a missing login, are not.
    ++m_restores;
    const std::optional<MonowallDevice::Part> file = MonowallDevice::part(request, "conffile");
    QByteArray error;
    // The upload error comes first: with a missing file part the refusal switch makes no
    // difference to the message. The content check is a plain search for the opening tag, not XML
    // parsing.
    if (!file || !file->file)
        error = "The configuration could not be restored (file upload error).";
    else if (m_refusesRestores || !file->value.contains("<opnsense>"))
        error = "The configuration could not be restored.";
    // Failure is also answered with status 200, so a client can tell it from success only by the
    // page text.
    if (!error.isEmpty())
        return DeviceReply::ok("<html><body><div class=\"col-xs-12\"><div class=\"alert "
                               "alert-danger\" role=\"alert\"><p>The following input errors "
                               "were detected:</p>\n<ul><li>" +
                               error + "</li></ul></div></div></body></html>");
    // Reached only when no error was set, so a failed restore leaves the previous configuration in
    // place.
    m_configuration = file->value;
    return DeviceReply::ok("<html><body><div class=\"col-xs-12\"><div class=\"alert alert-info\" "
                           "role=\"alert\"><div>The configuration has been restored. The system "
                           "is rebooting now. This may take one minute.</div></div></div>"
                           "</body></html>");
}

// Holds the lock for the whole request, so a setter called from a test takes effect between two
// requests and not in the middle of one.
DeviceReply OpnSenseDevice::replyTo(const RecordedRequest& request) {
    std::lock_guard lock(m_mutex);
    QByteArray session = cookie(request, SessionCookie);
    // An unknown or ended session id becomes empty. From here on a non-empty id is known to be in
    // the map, which the later lookups with the inserting operator[] depend on.
    if (!m_sessions.contains(session))
        session.clear();
    if (request.target.startsWith("/api/"))
        return api(request, session);
    if (request.target == "/diag_backup.php")
        return legacyPage(request, session);
    return DeviceReply::withStatus(404, "<html><body>Not Found</body></html>");
}

// Compares the whole header value, so the scheme must be spelled exactly "Basic" with a single
// space after it.
bool OpnSenseDevice::hasApiKey(const RecordedRequest& request) const {
    return request.header("Authorization") == "Basic " + (Key + ":" + Secret).toBase64();
}

bool OpnSenseDevice::tokenSent(const RecordedRequest& request, const Session& session) const {
    return request.header("X-CSRFToken") == session.token ||
           field(fieldsOf(request), session.fieldName) == session.token;
}

DeviceReply OpnSenseDevice::api(const RecordedRequest& request, const QByteArray& session) {
    // The dispatcher finds no controller before any credential is looked at.
    if (m_withoutBackupApi && request.target.startsWith("/api/core/backup/"))
        return json(400, "{\"message\":\"controller OPNsense\\\\Core\\\\Api\\\\BackupController "
                         "not found\",\"status\":400}");
    const bool byKey = hasApiKey(request);
    // The empty check has to come first, because indexing the map with an empty id would insert a
    // session under it.
    const bool bySession = !session.isEmpty() && m_sessions[session].loggedIn;
    if (!byKey && !bySession)
        return unauthorized();
    // Without the key, bySession must be true here, so the session exists. The API takes the token
    // from the header alone, while the legacy page also accepts the form field. A mismatch
    // short-circuits and leaves the stale counter untouched.
    if (!byKey && request.method == "POST") {
        if (request.header("X-CSRFToken") != m_sessions[session].token || m_staleTokens.next())
            return csrfFailed();
    }
    // The target must match exactly; with a query string added it falls through to the 404 below.
    if (request.method == "GET" && request.target == "/api/core/backup/download/this") {
        DeviceReply reply = DeviceReply::ok(m_configuration);
        reply.headers << "Content-Type: application/octet-stream"
                      << "Content-Disposition: attachment; "
                         "filename=config-OPNsense.localdomain-20240610.xml";
        return reply;
    }
    // A reboot without a Content-Length header yields an empty value, not "0", and so ends in the
    // 404 as well.
    if (request.method == "POST" && request.target == "/api/core/system/reboot" &&
        request.header("Content-Length") == "0")
        return json(200, "{\"status\": \"ok\"}");
    return json(404, "{\"errorMessage\":\"Endpoint not found\"}");
}

// Ids come from a running number: the first session is "opn1beef", the second "opn2beef". The
// caller must hold the lock and send the cookie itself.
QByteArray OpnSenseDevice::startSession() {
    const QByteArray session = "opn" + QByteArray::number(++m_issued) + "beef";
    Session state;
    state.fieldName = "Wq" + derived("field", session).left(8);
    state.token = derived("token", session);
    m_sessions.insert(session, state);
    // Entries stay in this list after their session is removed, so secrets() still reports ended
    // sessions.
    m_secrets << session << state.fieldName << state.token;
    return session;
}

DeviceReply OpnSenseDevice::loginPage(const Session& session, const QByteArray& notice) const {
    return DeviceReply::ok(
        "<!doctype html>\n<html><head><title>Login | OPNsense</title>\n"
        "<link href=\"/ui/themes/opnsense/build/css/main.css\" rel=\"stylesheet\"></head>\n"
        "<body>" +
        notice +
        "<form class=\"clearfix\" id=\"iform\" name=\"iform\" method=\"post\" "
        "autocomplete=\"off\">\n"
        "<input type=\"hidden\" name=\"" +
        session.fieldName + "\" value=\"" + session.token +
        "\" autocomplete=\"new-password\" />\n"
        "<input id=\"usernamefld\" type=\"text\" name=\"usernamefld\" class=\"form-control\">\n"
        "<input id=\"passwordfld\" type=\"password\" name=\"passwordfld\">\n"
        "<button type=\"submit\" name=\"login\" value=\"1\">Login</button>\n"
        "</form></body></html>\n");
}

// The session is taken by value because a GET without one replaces it with the new id.
DeviceReply OpnSenseDevice::legacyPage(const RecordedRequest& request, QByteArray session) {
    if (request.method == "GET") {
        const bool fresh = session.isEmpty();
        if (fresh)
            session = startSession();
        // Taken only after startSession has inserted the entry, so the lookup finds the real field
        // name and token.
        const Session& state = m_sessions[session];
        DeviceReply reply =
            state.loggedIn
                ? DeviceReply::ok("<html><body><form method=\"post\"><input type=\"hidden\" "
                                  "name=\"" +
                                  state.fieldName + "\" value=\"" + state.token +
                                  "\" /><button name=\"download\">Download</button>"
                                  "</form></body></html>")
                : loginPage(state, {});
        // The cookie is sent only for a new session; an existing one keeps its id, even across the
        // login.
        if (fresh)
            reply.headers << "Set-Cookie: " + SessionCookie + "=" + session + "; path=/; HttpOnly";
        return reply;
    }
    if (session.isEmpty()) {
        // No session (it ended): the login page, as for any page.
        const QByteArray started = startSession();
        DeviceReply reply = loginPage(m_sessions[started], {});
        reply.headers << "Set-Cookie: " + SessionCookie + "=" + started + "; path=/; HttpOnly";
        return reply;
    }
    // The token is checked before the credentials, so a login with a wrong token gets the 403 and
    // not the login page.
    if (!tokenSent(request, m_sessions[session]))
        return csrfFailed();
    // Called once for each POST with a valid token, which includes logins with a wrong password.
    if (m_staleTokens.next())
        return csrfFailed();
    Session& state = m_sessions[session];
    const Fields fields = fieldsOf(request);
    if (!state.loggedIn) {
        if (field(fields, "usernamefld") != User || field(fields, "passwordfld") != Password ||
            field(fields, "login") != "1")
            return loginPage(state, "<div class=\"alert\">Wrong username or password.</div>");
        state.loggedIn = true;
        DeviceReply reply = DeviceReply::withStatus(302, {});
        reply.headers << "Location: /diag_backup.php";
        // Removed after the redirect is built. The client sees a successful login, but its next
        // GET finds no session and gets a new one with the login page. The state reference is
        // invalid from here on.
        if (m_expire)
            m_sessions.remove(session);
        return reply;
    }
    // Tested before the download, so a POST that carries both fields is treated as a restore.
    if (!field(fields, "restore").isEmpty())
        return restore(request);
    // The value must be "on" here, whereas the pfSense device expects "yes". Anything else gets a
    // plain page with status 200 and no attachment.
    if (field(fields, "download") == "download" && field(fields, "donotbackuprrd") == "on") {
        DeviceReply reply = DeviceReply::ok(m_configuration);
        reply.headers << "Content-Type: application/octet-stream"
                      << "Content-Disposition: attachment; filename=config.xml";
        return reply;
    }
    return DeviceReply::ok("<html><body>Backup</body></html>");
}

} // namespace cfgvault::test

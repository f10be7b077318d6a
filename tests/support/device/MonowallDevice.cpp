/*
 * Plays the backup and restore page of an appliance on top of a DeviceServer. Each request reaches
 * form, directly or through the TokenDevice, and form picks the action from the multipart field
 * "Submit" and answers with a page or the stored configuration. Requests arrive on the server's
 * connection threads while the test reads and changes the state, so configuration, counter and
 * refusal flag are guarded by m_mutex.
 */
#include "support/device/MonowallDevice.h"

namespace cfgvault::test {

namespace {

// `notes` is HTML and goes in unescaped above the upload form.
DeviceReply page(const QByteArray& notes) {
    return DeviceReply::ok("<html><head><title>m0n0wall webGUI - Diagnostics: Backup/restore"
                           "</title></head><body>\n" +
                           notes +
                           "<form action=\"diag_backup.php\" method=\"post\" "
                           "enctype=\"multipart/form-data\">\n"
                           "<input name=\"conffile\" type=\"file\" class=\"formfld\" "
                           "id=\"conffile\" size=\"40\">\n"
                           "<input name=\"Submit\" type=\"submit\" class=\"formbtn\" "
                           "id=\"restore\" value=\"Restore configuration\">\n"
                           "</form></body></html>\n");
}

// Goes out with status 200 like any other page, so a client can tell a refused restore only from
// the text.
DeviceReply inputError(const QByteArray& error) {
    return page("<p><table border=\"0\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">\n"
                "<tr><td bgcolor=\"#A12A2A\" width=\"36\" align=\"center\" valign=\"top\">"
                "<img src=\"/err.gif\" width=\"28\" height=\"32\"></td>\n<td bgcolor=\"#FFD9D1\" "
                "style=\"padding-left: 8px; padding-top: 6px\"><span class=\"errmsg\"><p>The "
                "following input errors were detected:<ul>\n<li>" +
                error + "</li>\n</ul></span></td></tr>\n</table></p>\n");
}

} // namespace

MonowallDevice::MonowallDevice(DeviceServer& server, Release release) : m_server(server) {
    if (release == Release::RequestToken) {
        m_token = std::make_unique<TokenDevice>(server);
        m_token->setFormHandler([this](const RecordedRequest& request) { return form(request); });
    } else {
        m_server.setHandler([this](const RecordedRequest& request) { return form(request); });
    }
}

// The plain handler captures this object, so it is taken off the server here. In token mode this
// class set no handler on the server itself and leaves it alone.
MonowallDevice::~MonowallDevice() {
    if (!m_token)
        m_server.setHandler(nullptr);
}

void MonowallDevice::setConfiguration(const QByteArray& configuration) {
    std::lock_guard lock(m_mutex);
    m_configuration = configuration;
}

QByteArray MonowallDevice::configuration() const {
    std::lock_guard lock(m_mutex);
    return m_configuration;
}

void MonowallDevice::setRefusesRestores(bool refuses) {
    std::lock_guard lock(m_mutex);
    m_refusesRestores = refuses;
}

int MonowallDevice::restoresReceived() const {
    std::lock_guard lock(m_mutex);
    return m_restores;
}

std::optional<MonowallDevice::Part> MonowallDevice::part(const RecordedRequest& request,
                                                         const QByteArray& name) {
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    // "boundary=" is 9 characters long, and everything after it counts as the boundary:
    // "boundary=X" gives the delimiter "--X".
    const QByteArray delimiter = "--" + type.mid(at + 9);
    const QByteArray& body = request.body;
    for (qsizetype start = body.indexOf(delimiter); start >= 0;) {
        const qsizetype headEnd = body.indexOf("\r\n\r\n", start);
        // The line break before the delimiter belongs to the delimiter and not to the value. The
        // closing "--X--" starts with "--X" too, so it ends the last part.
        const qsizetype next = body.indexOf("\r\n" + delimiter, start + delimiter.size());
        if (headEnd < 0 || next < 0 || headEnd > next)
            return std::nullopt;
        const QByteArray head = body.mid(start, headEnd - start);
        // The leading "; " keeps a search for a name from matching inside filename="...".
        if (head.contains("; name=\"" + name + "\"")) {
            // Skips the 4 bytes of the blank line: with headEnd at 50 and next at 62, the value is
            // the 8 bytes from 54 on, such as "Download".
            return Part{.value = body.mid(headEnd + 4, next - headEnd - 4),
                        .file = head.contains("filename=\"")};
        }
        // Moves past the "\r\n" so that the next round starts right on the delimiter.
        start = next + 2;
    }
    return std::nullopt;
}

DeviceReply MonowallDevice::form(const RecordedRequest& request) {
    if (request.method != "POST" || request.target != "/diag_backup.php")
        return page({});
    // A missing field gives an empty value, which matches neither button and ends in the bare
    // page.
    const QByteArray submit = part(request, "Submit").value_or(Part{}).value;
    std::lock_guard lock(m_mutex);
    if (submit.contains("Restore")) {
        // Counted before the checks, so refused and incomplete uploads are included.
        ++m_restores;
        const std::optional<Part> file = part(request, "conffile");
        if (!file || !file->file)
            return inputError("The configuration could not be restored (file upload error).");
        // The missing file is dealt with first, so it gives the upload error even when restores
        // are refused. A restore that fails either check leaves the stored configuration as it
        // was.
        if (m_refusesRestores || !file->value.contains("<m0n0wall>"))
            return inputError("The configuration could not be restored. (XML error: XML error: "
                              "no m0n0wall object found!)");
        // Later downloads return these bytes exactly as uploaded.
        m_configuration = file->value;
        return page("<p><table><tr><td class=\"infobox\">The configuration has been restored. "
                    "The firewall is now rebooting.</td></tr></table></p>\n");
    }
    if (submit.contains("Download")) {
        DeviceReply reply = DeviceReply::ok(m_configuration);
        reply.headers << "Content-Type: application/octet-stream"
                      << "Content-Disposition: attachment; filename=config-m0n0wall.xml";
        return reply;
    }
    return page({});
}

} // namespace cfgvault::test

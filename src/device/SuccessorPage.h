#pragma once

#include <QByteArray>

#include <optional>

namespace cfgvault {

// What the pages and answers of m0n0wall's successors, pfSense and OPNsense,
// tell cfgvault. Small readers over the bytes, no HTML or XML parser: each
// looks at what one flow needs and reads nothing out of bounds.
namespace SuccessorPage {

// The successor whose login page a page looks like.
enum class Login {
    None,     // no form with both `usernamefld` and `passwordfld`
    PfSense,  // such a form with pfSense's request token (`__csrf_magic`) or its name
    OpnSense, // such a form on a page that names OPNsense
    Either,   // such a form, nothing telling which
};

// Which successor's login page `page` is, if any.
Login loginOf(const QByteArray& page);

// pfSense's request token: the hidden input `__csrf_magic`, else the script
// variable `var csrfMagicToken = "…"` (single or double quotes). Never empty.
std::optional<QByteArray> csrfMagicToken(const QByteArray& page);

// The script variable `csrfMagicToken` alone (see csrfMagicToken()).
std::optional<QByteArray> csrfMagicScriptToken(const QByteArray& page);

// OPNsense's request token field: its name is random per session, so it is the
// first hidden input with a name and a value that is none of the login form's
// own fields. Neither part is ever empty.
struct Field {
    QByteArray name;
    QByteArray value;
};
std::optional<Field> opnSenseCsrfField(const QByteArray& page);

// Whether an XML document's root element is named `root` (exactly): after an
// optional UTF-8 byte order mark, blanks, the declaration, processing
// instructions, comments and a document type.
bool hasRoot(const QByteArray& body, const char* root);

// Whether a Content-Disposition value makes the answer a download: its type is
// "attachment", without regard to case.
bool isAttachment(const QByteArray& contentDisposition);

// pfSense's answer to the reboot form: a page that says "Rebooting".
bool saysRebooting(const QByteArray& page);

// The mode of a plain reboot as pfSense's reboot page offers it: the option of
// its `rebootmode` list that reads "reboot" without regard to case ("Reboot" on
// 2.5 to 2.7, "reboot" from 2.8 on). Nothing when the page has no such option.
std::optional<QByteArray> plainRebootMode(const QByteArray& page);

// OPNsense's API answer for a path it has no controller for (before 24.1, the
// backup's): a JSON object whose "message" reads "controller … not found".
bool namesMissingController(const QByteArray& json);

// OPNsense's API answer of success: a JSON object whose top-level "status" is
// the string "ok" (blanks anywhere JSON allows them).
bool statusIsOk(const QByteArray& json);

} // namespace SuccessorPage
} // namespace cfgvault

/*
 * Answers narrow questions about pages, XML, headers and JSON from pfSense and OPNsense by
 * scanning the bytes or asking PageInputs and Qt's JSON parser. The functions keep no state
 * between calls and can be called in any order. Byte scanners move a pointer towards `last` and
 * compare it before they read. Whatever does not match gives false, nothing or Login::None.
 */
#include "device/SuccessorPage.h"

#include "device/AsciiText.h"
#include "device/PageInputs.h"
#include "device/RequestToken.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1StringView>

#include <cstring>

namespace cfgvault::SuccessorPage {

namespace {

using AsciiText::isBlank;
using AsciiText::lower;

// Whether `text` holds `word` without regard to case (Qt's search, no copy).
bool containsLower(const QByteArray& text, const char* word) {
    return QLatin1StringView(text.constData(), text.size())
        .contains(QLatin1StringView(word), Qt::CaseInsensitive);
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Moves `at` past the first `end` text from it; false when there is none.
bool skipPast(const char*& at, const char* last, const char* end) {
    // When `end` is not found, `at` stays where it was.
    const qsizetype found = QByteArrayView(at, last - at).indexOf(QByteArrayView(end));
    if (found < 0)
        return false;
    at += found + qsizetype(std::strlen(end));
    return true;
}

bool startsWith(const char* at, const char* last, const char* word) {
    const size_t length = std::strlen(word);
    return size_t(last - at) >= length && std::memcmp(at, word, length) == 0;
}

} // namespace

// Both fields must be present before names count, so a page that merely mentions a product is no
// login page. OPNsense is looked for first: a login page that holds both names counts as OPNsense.
Login loginOf(const QByteArray& page) {
    bool user = false;
    bool password = false;
    PageInputs::forEach(page, [&](const PageInputs::Input& input) {
        user = user || (input.hasName && input.name == "usernamefld");
        password = password || (input.hasName && input.name == "passwordfld");
        return !(user && password);
    });
    if (!user || !password)
        return Login::None;
    if (containsLower(page, "opnsense"))
        return Login::OpnSense;
    if (containsLower(page, "pfsense") || csrfMagicToken(page))
        return Login::PfSense;
    return Login::Either;
}

std::optional<QByteArray> csrfMagicScriptToken(const QByteArray& page) {
    static const char name[] = "csrfMagicToken";
    const char* const last = page.constData() + page.size();
    // Each `continue` resumes the search just after the name last found, so a mere use such as
    // "csrfMagicToken;" is passed over and a later assignment still found.
    for (const char* at = page.constData(); skipPast(at, last, name);) {
        const char* next = at;
        while (next < last && isBlank(*next))
            ++next;
        if (next >= last || *next != '=')
            continue;
        ++next;
        while (next < last && isBlank(*next))
            ++next;
        if (next >= last || (*next != '"' && *next != '\''))
            continue;
        const char quote = *next++;
        const char* valueEnd = next;
        // A line end stops the value, so an unclosed quote cannot swallow the script that follows.
        while (valueEnd < last && *valueEnd != quote && *valueEnd != '\n')
            ++valueEnd;
        // An empty value is passed over like a missing one, which keeps the result from ever being
        // empty.
        if (valueEnd < last && *valueEnd == quote && valueEnd > next)
            return QByteArray(next, valueEnd - next);
    }
    return std::nullopt;
}

std::optional<QByteArray> csrfMagicToken(const QByteArray& page) {
    if (std::optional<QByteArray> token = RequestToken::fromPage(page))
        return token;
    return csrfMagicScriptToken(page);
}

std::optional<Field> opnSenseCsrfField(const QByteArray& page) {
    std::optional<Field> field;
    PageInputs::forEach(page, [&](const PageInputs::Input& input) {
        // The name cannot be known beforehand, so the login form's own fields are ruled out by
        // name and the first other filled hidden input is taken.
        if (input.type == "hidden" && !input.name.isEmpty() && !input.value.isEmpty() &&
            input.name != "usernamefld" && input.name != "passwordfld" && input.name != "login")
            field = Field{input.name, input.value};
        return !field;
    });
    return field;
}

// Skips one item of the prolog per round until the first real element decides. Text before that
// element, or an item that is never closed, means no match.
bool hasRoot(const QByteArray& body, const char* root) {
    const char* at = body.constData();
    const char* const last = at + body.size();
    if (startsWith(at, last, "\xEF\xBB\xBF"))
        at += 3;
    for (;;) {
        while (at < last && isBlank(*at))
            ++at;
        if (at >= last || *at != '<')
            return false;
        if (startsWith(at, last, "<?")) {
            if (!skipPast(at, last, "?>"))
                return false;
        } else if (startsWith(at, last, "<!--")) {
            // Tested before the plain "<!" below, and stepped over whole, so that the opening
            // dashes of "<!-->" are not taken for the end of the comment.
            at += 4;
            if (!skipPast(at, last, "-->"))
                return false;
        } else if (startsWith(at, last, "<!")) {
            // A document type; an internal subset in brackets may hold ">".
            int brackets = 0;
            // In "<!DOCTYPE a [<!ELEMENT b ANY>]>" the first ">" comes while `brackets` is 1 and
            // is skipped; the last comes at 0 and ends the type.
            for (++at; at < last && (*at != '>' || brackets > 0); ++at)
                brackets += *at == '[' ? 1 : *at == ']' ? -1 : 0;
            if (at >= last)
                return false;
            ++at;
        } else {
            ++at;
            const char* nameEnd = at;
            while (nameEnd < last && isNameChar(*nameEnd))
                ++nameEnd;
            // The whole name must match: for `root` "pfsense", "<pfsense>" and "<pfsense version"
            // pass, "<pfsense2>" does not. A body that ends right after the name is refused as cut
            // off.
            const size_t length = std::strlen(root);
            return size_t(nameEnd - at) == length && std::memcmp(at, root, length) == 0 &&
                   nameEnd < last && (isBlank(*nameEnd) || *nameEnd == '>' || *nameEnd == '/');
        }
    }
}

bool isAttachment(const QByteArray& contentDisposition) {
    static const char type[] = "attachment";
    const char* at = contentDisposition.constData();
    const char* const last = at + contentDisposition.size();
    while (at < last && isBlank(*at))
        ++at;
    const size_t length = sizeof type - 1;
    if (size_t(last - at) < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (lower(at[i]) != type[i])
            return false;
    }
    at += length;
    // The type must end here, so "attachment; filename=x" passes and "attachments" does not.
    return at == last || *at == ';' || isBlank(*at);
}

bool saysRebooting(const QByteArray& page) {
    return page.contains("Rebooting");
}

bool statusIsOk(const QByteArray& json) {
    // Text that is not valid JSON gives a null document, which is no object and so fails the next
    // test.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return false;
    const QJsonValue status = document.object().value(QLatin1String("status"));
    return status.isString() && status.toString() == QLatin1String("ok");
}

std::optional<QByteArray> plainRebootMode(const QByteArray& page) {
    for (const QByteArray& mode : PageInputs::optionValues(page, "rebootmode")) {
        // Returns the page's own spelling, since the device refuses a mode it does not know.
        if (mode.compare("reboot", Qt::CaseInsensitive) == 0)
            return mode;
    }
    return std::nullopt;
}

bool namesMissingController(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return false;
    const QJsonValue message = document.object().value(QLatin1String("message"));
    if (!message.isString())
        return false;
    const QString text = message.toString();
    // Matches "controller x not found" whatever the name between; the texts are compared with
    // regard to case.
    return text.startsWith(QLatin1String("controller ")) &&
           text.endsWith(QLatin1String(" not found"));
}

} // namespace cfgvault::SuccessorPage

// The readers of pfSense's and OPNsense's pages and answers, over arbitrary
// bytes: the login page and which successor it belongs to, pfSense's request
// token in its script variable (the input is request_token_fuzzer's), OPNsense's
// request token field, the root
// element of a configuration, a download's Content-Disposition, the reboot
// page's plain mode, the API's answer for a missing controller, and the
// answers of the reboot (the page's word and the API's JSON status), and the
// first input error of a page that answered a restore, which m0n0wall's page
// shares with its successors'. Each must end on every input; what they find
// must stand in the input.
#include "device/MonowallSession.h"
#include "device/RestorePage.h"
#include "device/SuccessorPage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cfgvault;

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "successor page: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray page(reinterpret_cast<const char*>(data), qsizetype(size));

    const SuccessorPage::Login login = SuccessorPage::loginOf(page);
    if (login != SuccessorPage::Login::None &&
        (!page.contains("usernamefld") || !page.contains("passwordfld")))
        mismatch("a login page without its fields");
    // The reason reads the page as loginOf() does: asked only of login pages.
    if (login != SuccessorPage::Login::None &&
        MonowallSession::successorReason(page, QStringLiteral("fw")).isEmpty())
        mismatch("a login page without a reason");

    if (const std::optional<QByteArray> token = SuccessorPage::csrfMagicScriptToken(page)) {
        if (token->isEmpty() || token->contains('\n') || !page.contains(*token))
            mismatch("a script token that is empty or not on the page");
    }
    if (const std::optional<SuccessorPage::Field> field = SuccessorPage::opnSenseCsrfField(page)) {
        if (field->name.isEmpty() || field->value.isEmpty())
            mismatch("a token field without name or value");
        if (field->name == "usernamefld" || field->name == "passwordfld")
            mismatch("a login field taken for the token");
    }

    for (const char* root : {"pfsense", "opnsense"}) {
        if (SuccessorPage::hasRoot(page, root) && !page.contains(root))
            mismatch("a root that is not in the body");
    }
    if (SuccessorPage::isAttachment(page) &&
        !QLatin1StringView(page.constData(), page.size())
             .contains(QLatin1StringView("attachment"), Qt::CaseInsensitive))
        mismatch("an attachment without the word");
    if (SuccessorPage::saysRebooting(page) != page.contains("Rebooting"))
        mismatch("a reboot page without the word");
    if (const std::optional<QByteArray> mode = SuccessorPage::plainRebootMode(page)) {
        if (mode->compare("reboot", Qt::CaseInsensitive) != 0)
            mismatch("a reboot mode that is not the plain reboot's");
    }
    if (SuccessorPage::namesMissingController(page) && !page.contains('{'))
        mismatch("a missing controller outside a JSON object");
    // The JSON reader takes escapes ("o\u006b", and Qt also "o\k"), so the
    // word itself need not be on the page.
    if (SuccessorPage::statusIsOk(page) && !page.contains('{'))
        mismatch("a JSON status outside a JSON object");
    if (const std::optional<QString> error = RestorePage::inputError(page)) {
        if (error->isEmpty() || error->size() > 400 || !page.contains("<li>") ||
            !page.contains("The following input errors were detected"))
            mismatch("an input error without its list, or empty, or too long");
    }
    return 0;
}

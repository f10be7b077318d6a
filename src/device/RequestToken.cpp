/*
 * Recognizes the answer that refuses a form for its token, and reads the token out of a page.
 */
#include "device/RequestToken.h"

#include "device/PageInputs.h"

namespace cfgvault::RequestToken {

bool isRefusal(long status, const QByteArray& body) {
    if (status == 403)
        return true;
    return status >= 200 && status <= 299 &&
           (body.contains("Bad request token") || body.contains("CSRF check failed"));
}

std::optional<QByteArray> fromPage(const QByteArray& page) {
    std::optional<QByteArray> token;
    PageInputs::forEach(page, [&](const PageInputs::Input& input) {
        if (input.name == FieldName && input.type == "hidden" && !input.value.isEmpty())
            token = input.value;
        // False once a token is held, so the first filled field wins; an empty one does not end
        // the search.
        return !token;
    });
    return token;
}

} // namespace cfgvault::RequestToken

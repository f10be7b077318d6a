// The readers of a page and of a form's answer, over arbitrary bytes: the request
// token of a page, and whether an answer refuses the form. A token is never
// empty and comes from an input tag; a 2xx answer is a refusal only when its
// body says so.
#include "device/RequestToken.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cfgvault;

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "request token: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray page(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QByteArray> token = RequestToken::fromPage(page)) {
        if (token->isEmpty())
            mismatch("an empty token");
        if (!page.toLower().contains("<input"))
            mismatch("a token without an input tag");
    }
    const bool says = page.contains("Bad request token") || page.contains("CSRF check failed");
    for (const long status : {200L, 299L, 302L, 403L, 500L}) {
        const bool refused = RequestToken::isRefusal(status, page);
        if (status / 100 == 2 && refused != says)
            mismatch("a 2xx refusal that its body does not state");
    }
    return 0;
}

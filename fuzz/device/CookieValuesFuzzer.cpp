// The cookie reader over what libcurl's own cookie engine keeps of arbitrary
// cookies: each line of the input goes to a fresh engine as a "Set-Cookie:"
// header, the way a device's cookies arrive, and the engine's cookie list is
// read back. Every cookie listed must give exactly one value, and libcurl keeps
// no tab inside a field, so no value holds one.
#include "device/CookieValues.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void mismatch(const char* what) {
    std::fprintf(stderr, "cookie values: %s\n", what);
    std::abort();
}

qsizetype lengthOf(const curl_slist* lines) {
    qsizetype n = 0;
    for (; lines; lines = lines->next)
        ++n;
    return n;
}

void check(const curl_slist* lines) {
    const QList<QByteArray> values = cfgvault::cookieValues(lines);
    if (values.size() != lengthOf(lines))
        mismatch("a listed cookie without a value");
    for (const QByteArray& value : values) {
        if (value.contains('\t') || value.contains('\n'))
            mismatch("a value across fields");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    CURL* handle = curl_easy_init();
    if (!handle)
        return 0;
    for (const QByteArray& line : input.split('\n'))
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, ("Set-Cookie: " + line).constData());
    curl_slist* lines = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &lines) == CURLE_OK) {
        check(lines);
        curl_slist_free_all(lines);
    }
    curl_easy_cleanup(handle);
    return 0;
}

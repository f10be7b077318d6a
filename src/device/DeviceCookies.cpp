#include "device/DeviceCookies.h"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace cfgvault {

namespace {

// One lock per kind of shared data, so that requests on several threads (tests,
// benchmarks, a command line) may share the jar safely.
std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    locks[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void*) {
    locks[data].unlock();
}

CURLSH* createShare() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("The HTTP client cannot be initialised.");
    CURLSH* share = curl_share_init();
    if (!share)
        throw std::runtime_error("The HTTP client cannot be initialised.");
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return share;
}

} // namespace

CURLSH* DeviceCookies::share() {
    // Never cleaned up: the jar lives as long as the program.
    static CURLSH* const theShare = createShare();
    return theShare;
}

void DeviceCookies::clear() {
    CURL* handle = curl_easy_init();
    if (!handle)
        return;
    curl_easy_setopt(handle, CURLOPT_SHARE, share());
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(handle);
}

} // namespace cfgvault

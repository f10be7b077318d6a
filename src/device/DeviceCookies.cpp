#include "device/DeviceCookies.h"

#include <curl/curl.h>

#include <stdexcept>

namespace cfgvault {

namespace {

bool globalSetUp() {
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

} // namespace

void DeviceCookies::setUpClient() {
    static const bool done = globalSetUp();
    if (!done)
        throw std::runtime_error("The HTTP client cannot be initialised.");
}

// No lock functions: a jar belongs to one attempt, whose requests run one after
// another on one thread.
DeviceCookies::DeviceCookies() {
    setUpClient();
    m_share = curl_share_init();
    if (!m_share)
        throw std::runtime_error("The HTTP client cannot be initialised.");
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

DeviceCookies::~DeviceCookies() {
    curl_share_cleanup(m_share);
}

void DeviceCookies::clear(CURL* joined) {
    if (joined)
        curl_easy_setopt(joined, CURLOPT_COOKIELIST, "ALL");
}

} // namespace cfgvault

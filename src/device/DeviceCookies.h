#pragma once

typedef void CURL;
typedef void CURLSH;

namespace cfgvault {

// The cookies of one attempt at one host: the handles of the attempt (the page
// with a request token and the form posted with it) join the jar and so share
// the device's session, while nothing a device sets reaches another attempt or
// another host. A session cookie set over HTTPS must never travel in clear text
// to whatever else answers on the same address.
class DeviceCookies {
public:
    // An empty jar; sets libcurl up first.
    DeviceCookies();
    // The handles that joined must be cleaned up before the jar.
    ~DeviceCookies();
    DeviceCookies(const DeviceCookies&) = delete;
    DeviceCookies& operator=(const DeviceCookies&) = delete;

    CURLSH* share() const { return m_share; }
    // Forgets every cookie, through `joined`, a handle of this jar; the next
    // attempt starts empty.
    void clear(CURL* joined);

    // libcurl's global set-up, done once, before any other call of it.
    static void setUpClient();

private:
    CURLSH* m_share = nullptr;
};

} // namespace cfgvault

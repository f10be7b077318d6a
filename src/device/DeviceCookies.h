#pragma once

typedef void CURLSH;

namespace cfgvault {

// The cookies that devices set, accepted and sent back for the rest of the
// program's life: one libcurl cookie engine shared by every device request.
class DeviceCookies {
public:
    // The share every request joins; created (with libcurl's global set-up) on first use.
    static CURLSH* share();
    // Forgets every cookie (tests start from an empty jar).
    static void clear();
};

} // namespace cfgvault

#pragma once

#include "device/WebSession.h"

#include <functional>
#include <optional>

namespace cfgvault {

// What m0n0wall's successors do with a request token that went stale (its
// session moved on, the device restarted): they refuse the post. The token is
// then fetched anew and the post sent once more, once per attempt, whichever
// of the attempt's posts meets the refusal first: a device that refuses every
// token costs one more round, not one per post, and the refusal that remains
// is the caller's to tell.
class StaleTokenRetry {
public:
    using Post = std::function<WebSession::Reply()>;
    using IsStale = std::function<bool(const WebSession::Reply&)>;
    // Fetches a fresh token for the next post; false when that failed, the
    // reason left with the caller.
    using Refresh = std::function<bool()>;

    // Each attempt has its one retry.
    void beginAttempt() { m_left = 1; }

    // The reply of `post`, sent again after `refresh` while an answer that
    // arrived `isStale` and the attempt has its retry. Nothing when the
    // refresh failed.
    std::optional<WebSession::Reply> post(const Post& post, const IsStale& isStale,
                                          const Refresh& refresh);

    // The two ways a successor refuses a stale token: the guard's refusal of
    // m0n0wall's line (RequestToken::isRefusal), or a bare 403.
    static bool refusesToken(const WebSession::Reply& reply);
    static bool isForbidden(const WebSession::Reply& reply);

private:
    int m_left = 0;
};

} // namespace cfgvault

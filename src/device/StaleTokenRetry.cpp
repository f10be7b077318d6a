/*
 * Posts, and on a stale token refreshes and posts again while the attempt's allowance lasts.
 */
#include "device/StaleTokenRetry.h"

#include "device/RequestToken.h"

namespace cfgvault {

std::optional<WebSession::Reply> StaleTokenRetry::post(const Post& post, const IsStale& isStale,
                                                       const Refresh& refresh) {
    for (;;) {
        WebSession::Reply reply = post();
        // A transfer that failed says nothing of the token.
        if (!reply.failure.isEmpty() || !isStale(reply) || m_left <= 0)
            return reply;
        // Spent before the refresh, so a failed refresh uses it up too. Until beginAttempt()
        // grants one, a stale reply goes straight back to the caller.
        --m_left;
        if (!refresh())
            return std::nullopt;
    }
}

bool StaleTokenRetry::refusesToken(const WebSession::Reply& reply) {
    return RequestToken::isRefusal(reply.status, reply.body);
}

bool StaleTokenRetry::isForbidden(const WebSession::Reply& reply) {
    return reply.status == 403;
}

} // namespace cfgvault

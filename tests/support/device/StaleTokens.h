#pragma once

namespace cfgvault::test {

// The request tokens a test device refuses as stale: `count` of them, once
// `after` good ones have passed. Not thread-safe: the device guards it.
class StaleTokens {
public:
    void refuse(int count, int after) {
        m_refusals = count;
        m_refuseAfter = after;
    }

    // Whether the token now checked goes stale.
    bool next() {
        if (m_refusals == 0)
            return false;
        if (m_refuseAfter > 0) {
            --m_refuseAfter;
            return false;
        }
        --m_refusals;
        return true;
    }

private:
    int m_refusals = 0;
    int m_refuseAfter = 0;
};

} // namespace cfgvault::test

#pragma once

#include <QString>

namespace cfgvault {

// The device URLs known to want a request token, remembered for the program's
// life: once a page has refused a form and handed out its token, every later
// attempt on that URL fetches the page first and posts once, with the token.
// URLs never refused are never listed, so their devices keep getting the plain
// form and nothing else.
class RequestTokenHosts {
public:
    static bool wantsToken(const QString& url);
    static void remember(const QString& url);
    // Forgets every URL (tests start from an empty list).
    static void clear();
};

} // namespace cfgvault

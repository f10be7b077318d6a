// The proxy setting's values, and its password, which never shows.
#include "model/ProxySetting.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace cfgvault;

namespace {

TEST(ProxySettingTest, TakesTheTwoWordsAndProxyUrlsOnly) {
    const struct {
        const char* text;
        std::optional<ProxySetting::Route> route; // nothing: refused
    } cases[] = {
        {"system", ProxySetting::Route::System},
        {"none", ProxySetting::Route::Direct},
        {"http://proxy.example:3128", ProxySetting::Route::Through},
        {"HTTP://proxy.example:3128", ProxySetting::Route::Through},
        {"https://proxy.example", ProxySetting::Route::Through},
        {"socks4://10.0.0.1:1080", ProxySetting::Route::Through},
        {"socks4a://proxy.example:1080", ProxySetting::Route::Through},
        {"socks5://[::1]:1080/", ProxySetting::Route::Through},
        {"socks5h://ops:pa%40ss@proxy.example:1080", ProxySetting::Route::Through},
        {"System", std::nullopt},
        {"", std::nullopt},
        {"proxy.example:3128", std::nullopt},
        {"ftp://proxy.example:21", std::nullopt},
        {"http://", std::nullopt},
        {"http://proxy.example:3128/path", std::nullopt},
        {"http://proxy.example:3128?x", std::nullopt},
        {"http://proxy.example:3128#x", std::nullopt},
        {"http://proxy.example:65536", std::nullopt},
        {"http://proxy example:3128", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ProxySetting> parsed = ProxySetting::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.route.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->route(), *c.route);
        EXPECT_EQ(parsed->url(), *c.route == ProxySetting::Route::Through ? QString(c.text) : "");
    }
    // A stored text that is none of them follows the environment.
    EXPECT_EQ(ProxySetting::fromStored("proxy.example:3128").route(), ProxySetting::Route::System);
}

// Shown without the password, whatever it holds and whether or not the text is
// an allowed value.
TEST(ProxySettingTest, ShowsNoPassword) {
    const struct {
        const char* text;
        const char* shown;
        const char* password;
    } cases[] = {
        {"http://ops:pw@proxy.example:3128", "http://ops@proxy.example:3128", "pw"},
        {"http://ops@proxy.example:3128", "http://ops@proxy.example:3128", ""},
        {"http://:pw@proxy.example", "http://@proxy.example", "pw"},
        {"socks5h://ops:p@s:s/w@proxy.example", "socks5h://ops@proxy.example", "p@s:s/w"},
        {"ftp://ops:pw@proxy.example", "ftp://ops@proxy.example", "pw"},
        {"ops:pw@proxy.example:3128", "ops@proxy.example:3128", "pw"},
        {"http://proxy.example:3128", "http://proxy.example:3128", ""},
        {"none", "none", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProxySetting::shown(c.text), QString(c.shown));
        EXPECT_EQ(ProxySetting::password(c.text), QString(c.password));
    }
}

// The window shows the URL without its password: an edit of the rest of the same
// user's URL keeps it; another user, or a password typed, does not.
TEST(ProxySettingTest, AnEditOfTheShownUrlKeepsTheStoredPassword) {
    const QString stored = "http://ops:pw@proxy.example:3128";
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"http://ops@proxy.example:8080", "http://ops:pw@proxy.example:8080"},
        {"socks5h://ops@proxy.example", "socks5h://ops:pw@proxy.example"},
        {"http://other@proxy.example:8080", "http://other@proxy.example:8080"},
        {"http://ops:new@proxy.example:8080", "http://ops:new@proxy.example:8080"},
        {"http://proxy.example:8080", "http://proxy.example:8080"},
        {"none", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ProxySetting::withStoredPassword(c.typed, stored), QString(c.written));
    }
    EXPECT_EQ(ProxySetting::withStoredPassword("http://ops@proxy.example", "none"),
              QString("http://ops@proxy.example"));
}

} // namespace

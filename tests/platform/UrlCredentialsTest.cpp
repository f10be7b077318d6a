// What a person may see of a remote's URL: never the password of its user
// part, in whichever form a library quotes it.
#include "platform/UrlCredentials.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace cfgvault;

namespace {

TEST(UrlCredentialsTest, TheUrlShowsWithoutItsPassword) {
    const struct {
        QString url, withoutPassword, withoutCredentials;
    } cases[] = {
        {"https://ops:t0k%40en@git.example/fw.git", "https://ops@git.example/fw.git",
         "https://git.example/fw.git"},
        // An unencoded "@" in the password: the last one before the path ends it.
        {"https://ops:a@b@127.0.0.1:8443/fw.git", "https://ops@127.0.0.1:8443/fw.git",
         "https://127.0.0.1:8443/fw.git"},
        {"https://ops@git.example/fw.git", "https://ops@git.example/fw.git",
         "https://git.example/fw.git"},
        // An "@" in the path is none of the user part's.
        {"https://git.example:8443/team@fw.git", "https://git.example:8443/team@fw.git",
         "https://git.example:8443/team@fw.git"},
        {"git@git.example:backups/fw.git", "git@git.example:backups/fw.git",
         "git@git.example:backups/fw.git"},
        {"/srv/git/fw.git", "/srv/git/fw.git", "/srv/git/fw.git"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(urlWithoutPassword(c.url), c.withoutPassword);
        EXPECT_EQ(urlWithoutCredentials(c.url), c.withoutCredentials);
    }
}

TEST(UrlCredentialsTest, AMessageLosesThePasswordAsTypedAndDecodedAndEverySecret) {
    const QString url = "https://ops:pa%24s@127.0.0.1/fw.git";
    EXPECT_EQ(withoutSecrets("GET https://ops:pa%24s@127.0.0.1/fw.git as ops:pa$s with tok-9", url,
                             {"tok-9"}),
              "GET https://ops:***@127.0.0.1/fw.git as ops:*** with ***");
    EXPECT_EQ(withoutSecrets("nothing secret", "https://127.0.0.1/fw.git"), "nothing secret");
}

TEST(UrlCredentialsTest, AnEditOfTheShownUrlKeepsTheStoredPasswordOfTheSameUser) {
    const QString stored = "https://ops:pw@127.0.0.1/fw.git";
    EXPECT_EQ(urlWithStoredPassword("https://ops@127.0.0.1/lab.git", stored),
              "https://ops:pw@127.0.0.1/lab.git");
    EXPECT_EQ(urlWithStoredPassword("https://other@127.0.0.1/fw.git", stored),
              "https://other@127.0.0.1/fw.git");
    EXPECT_EQ(urlWithStoredPassword("https://ops:new@127.0.0.1/fw.git", stored),
              "https://ops:new@127.0.0.1/fw.git");
    EXPECT_EQ(urlWithStoredPassword("/srv/git/fw.git", stored), "/srv/git/fw.git");
}

} // namespace

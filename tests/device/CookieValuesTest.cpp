/*
 * Checks that cookieValues turns the cookie list libcurl reports into the bare cookie values, once
 * with lists libcurl built from Set-Cookie headers and once with lines written by hand, broken
 * ones among them.
 */
#include "device/CookieValues.h"
#include "support/QtPrinters.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

using namespace cfgvault;

namespace {

// The cookie list of a fresh libcurl cookie engine after a device set `header`.
curl_slist* listAfter(const QByteArray& header) {
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, header.constData());
    curl_slist* lines = nullptr;
    curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &lines);
    // The list is the caller's own copy, so it outlives the handle and has to be freed with
    // curl_slist_free_all.
    curl_easy_cleanup(handle);
    return lines;
}

} // namespace

TEST(CookieValuesTest, GivesTheValueOfTheCookieADeviceSet) {
    const struct {
        QByteArray header;
        QList<QByteArray> values;
    } cases[] = {
        {"Set-Cookie: PHPSESSID=3f2a9c; path=/; domain=10.0.0.1", {"3f2a9c"}},
        {"Set-Cookie: sid=a=b c; HttpOnly; Secure; domain=fw.example", {"a=b c"}},
        {"Set-Cookie: q=\"quoted\"; expires=Wed, 09 Jun 2100 10:18:14 GMT; domain=fw",
         {"\"quoted\""}},
        {"Set-Cookie: empty=; domain=10.0.0.1", {""}},
        {"Set-Cookie: nodomain=x", {}},
    };
    for (const auto& c : cases) {
        curl_slist* lines = listAfter(c.header);
        EXPECT_EQ(cookieValues(lines), c.values) << c.header.toStdString();
        curl_slist_free_all(lines);
    }
}

TEST(CookieValuesTest, ALineWithoutAllSevenFieldsGivesNothing) {
    curl_slist* lines = nullptr;
    // The first line stops at the name, six tab-separated fields, and is skipped; the last has
    // seven and gives its seventh.
    for (const char* line : {"10.0.0.1\tFALSE\t/\tFALSE\t0\tname", "# comment", "",
                             "10.0.0.1\tFALSE\t/\tFALSE\t0\tname\tvalue"})
        lines = curl_slist_append(lines, line);
    EXPECT_EQ(cookieValues(lines), QList<QByteArray>{"value"});
    curl_slist_free_all(lines);
}

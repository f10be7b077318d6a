// The hosts' backup results in a real store file of a private home.
#include "model/HostResults.h"
#include "model/HostRepository.h"
#include "support/QtPrinters.h"
#include "support/StoreFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::test;

namespace {

// A run that ends after its host was removed must not bring the host back as
// a key without values, which the host list would show as a blank host.
TEST(HostResultsTest, AResultOfAHostNoLongerStoredIsNotKept) {
    TempHome home;
    storeHost({.alias = "fw1", .host = "127.0.0.1"});
    const QDateTime when = QDateTime::currentDateTimeUtc();
    HostResults::recordAttempt("gone", when, QString());
    HostResults::recordVersion("gone", when, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(hostAliases(), QStringList({"fw1"}));
    EXPECT_FALSE(HostResults::read("gone").attempted());

    HostResults::recordAttempt("FW1", when, "refused");
    const HostResult kept = HostResults::read("fw1");
    EXPECT_EQ(kept.lastAttempt, when.addMSecs(-when.time().msec()));
    EXPECT_FALSE(kept.succeeded);
    EXPECT_EQ(kept.failure, "refused");
    EXPECT_EQ(HostRepository::load().size(), 1);
}

} // namespace

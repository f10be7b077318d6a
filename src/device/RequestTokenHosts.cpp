#include "device/RequestTokenHosts.h"

#include <QSet>

#include <mutex>

namespace cfgvault {

namespace {

// Guarded like the cookie jar: requests may run on several threads (tests,
// benchmarks, a command line).
std::mutex lock;

QSet<QString>& urls() {
    static QSet<QString> theUrls;
    return theUrls;
}

} // namespace

bool RequestTokenHosts::wantsToken(const QString& url) {
    std::lock_guard guard(lock);
    return urls().contains(url);
}

void RequestTokenHosts::remember(const QString& url) {
    std::lock_guard guard(lock);
    urls().insert(url);
}

void RequestTokenHosts::clear() {
    std::lock_guard guard(lock);
    urls().clear();
}

} // namespace cfgvault

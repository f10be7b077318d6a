/*
 * Opens a repository for each call, runs one query on it and returns the answer as a value with
 * its outcome. Both queries go through readFrom(), which settles the outcome, so each passes only
 * its own step as a lambda.
 */
#include "gui/HistoryReader.h"

#include "history/HistoryRepository.h"

#include <exception>

namespace cfgvault {

namespace {

// Runs `read` on a repository of this thread; any failure becomes a reason
// shown in the window, since nothing may be thrown across threads.
template <typename Result, typename Read>
Result readFrom(Result result, const QString& storeFolder, Read&& read) {
    // Checked before the repository is opened, so that a missing history gives NoHistory and not
    // an error text.
    if (!HistoryRepository::existsIn(storeFolder)) {
        result.outcome = HistoryReader::Outcome::NoHistory;
        return result;
    }
    try {
        HistoryRepository repository(storeFolder);
        read(repository, result);
    } catch (const std::exception& e) {
        result.outcome = HistoryReader::Outcome::Failed;
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace

HistoryReader::Listing HistoryReader::versions(const QString& storeFolder, const QString& alias) {
    return readFrom(Listing{}, storeFolder, [&](HistoryRepository& repository, Listing& listing) {
        listing.versions = repository.versions(alias);
    });
}

HistoryReader::Comparison HistoryReader::compare(quint64 request, const QString& storeFolder,
                                                 const QString& alias, const QString& olderId,
                                                 const QString& newerId) {
    Comparison start;
    // Set before the reading, so that a missing or failed history also carries the number by which
    // the window matches the answer.
    start.request = request;
    return readFrom(start, storeFolder, [&](HistoryRepository& repository, Comparison& result) {
        result.diff = repository.diff(alias, olderId, newerId);
    });
}

} // namespace cfgvault

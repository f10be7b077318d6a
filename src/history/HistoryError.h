#pragma once

#include <stdexcept>

namespace cfgvault {

// The one exception the history throws: the repository cannot be created, read
// or written. Its message is a short reason for the log line
// "[Err] History: <reason>"; the next run tries again.
class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace cfgvault

#pragma once

#include <QString>

namespace cfgvault::git {

// libgit2's reason for the call that just failed on this thread.
QString lastErrorText();

// Throws HistoryError "<what>: <libgit2's reason>" when a libgit2 call returned
// an error (a negative number).
void check(int result, const char* what);
void check(int result, const QString& what);

} // namespace cfgvault::git

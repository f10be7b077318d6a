/*
 * Swaps the process's $TMPDIR for a private folder and puts the old state back on destruction. The
 * folder's modification time serves as a marker: ageFolder sets it, and folderChangedSinceAged,
 * called later, tells whether it has moved.
 */
#include "support/resources/PrivateTmpDir.h"

#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace cfgvault::test {

namespace {

constexpr time_t AgedTime = 946684800; // 2000-01-01

} // namespace

PrivateTmpDir::PrivateTmpDir() {
    // Kept apart from the value, because a variable set to an empty text must come back as set,
    // not removed.
    m_hadPrevious = qEnvironmentVariableIsSet("TMPDIR");
    m_previous = qgetenv("TMPDIR");
    redirect(path());
}

PrivateTmpDir::~PrivateTmpDir() {
    if (m_hadPrevious)
        qputenv("TMPDIR", m_previous);
    else
        qunsetenv("TMPDIR");
}

std::filesystem::path PrivateTmpDir::path() const {
    return QFile::encodeName(m_dir.path()).toStdString();
}

int PrivateTmpDir::workingCopies() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path()))
        if (entry.path().filename().string().starts_with("FileTmp"))
            ++count;
    return count;
}

void PrivateTmpDir::ageFolder() const {
    const struct timespec times[2] = {{AgedTime, 0}, {AgedTime, 0}};
    ::utimensat(AT_FDCWD, path().c_str(), times, 0);
}

bool PrivateTmpDir::folderChangedSinceAged() const {
    struct stat status {};
    ::stat(path().c_str(), &status);
    return status.st_mtim.tv_sec != AgedTime;
}

// path() and the checks on the folder still refer to the private one afterwards.
void PrivateTmpDir::redirect(const std::filesystem::path& folder) const {
    ::setenv("TMPDIR", folder.c_str(), 1);
}

} // namespace cfgvault::test

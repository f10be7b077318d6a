#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>

namespace cfgvault::test {

// Points $TMPDIR at a fresh, private folder for one test, so that the test
// sees every working copy an extraction makes there; the previous value comes
// back when it goes out of scope.
class PrivateTmpDir {
public:
    PrivateTmpDir();
    ~PrivateTmpDir();
    PrivateTmpDir(const PrivateTmpDir&) = delete;
    PrivateTmpDir& operator=(const PrivateTmpDir&) = delete;

    std::filesystem::path path() const;
    // Names in the folder that begin with "FileTmp".
    int workingCopies() const;
    // Sets the folder's modification time far back, so that a file made in it
    // later (even one deleted again) shows as a newer time.
    void ageFolder() const;
    bool folderChangedSinceAged() const;

    // Points $TMPDIR elsewhere (a folder that may not exist) for this scope.
    void redirect(const std::filesystem::path& folder) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace cfgvault::test

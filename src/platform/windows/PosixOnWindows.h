#pragma once

// The handful of POSIX file calls the modules share with the Linux build, in
// Windows' terms, so that the code that writes a file whole or appends a log
// line stays one for both systems. Included before every file of the Windows
// build (cmake/WindowsBuild.cmake). What Windows has no notion of is a no-op:
// there are no symbolic links a user makes by accident there, and directories
// cannot be opened to be synced.

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Descriptors are opened in binary mode (no CR before each LF) and never passed
// to a child; every open() of the shared code names O_CLOEXEC.
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif

#ifdef __cplusplus
extern "C" {
#endif

static inline int fsync(int fd) {
    return _commit(fd);
}

static inline int lstat(const char* path, struct stat* status) {
    return stat(path, status);
}

// pread(2): reads at `offset` without moving the descriptor's position.
ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
// mkostemp(3): a new owner-only file from a name ending in XXXXXX.
int mkostemp(char* nameTemplate, int flags);
// mkdtemp(3): a new owner-only folder from a name ending in XXXXXX.
char* mkdtemp(char* nameTemplate);

// A file or folder only its owner may open (OwnerOnlyAccess); 0 when done.
int cfgvaultRestrictToOwner(const char* path);

#ifdef __cplusplus
}

// mkdir(2) with its mode: a mode that leaves others out makes the folder
// owner-only.
inline int mkdir(const char* path, unsigned mode) {
    const int made = _mkdir(path);
    if (made == 0 && (mode & 077) == 0)
        cfgvaultRestrictToOwner(path);
    return made;
}
#endif

#include "platform/windows/PosixOnWindows.h"

#include "platform/windows/OwnerOnlyAccess.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <direct.h>

namespace {

// Fills the XXXXXX of `nameTemplate` with a fresh name; false when there is no such tail.
bool fillTemplate(char* nameTemplate) {
    const size_t length = std::strlen(nameTemplate);
    if (length < 6 || std::strcmp(nameTemplate + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return false;
    }
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed = GetTickCount64() ^ (unsigned long long)GetCurrentProcessId() << 20;
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    seed ^= (unsigned long long)counter.QuadPart;
    for (size_t i = length - 6; i < length; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        nameTemplate[i] = Letters[(seed >> 33) % (sizeof Letters - 1)];
    }
    return true;
}

// A fresh try keeps the XXXXXX for the next name.
constexpr int Attempts = 100;

} // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = DWORD(static_cast<unsigned long long>(offset) & 0xffffffffULL);
    at.OffsetHigh = DWORD(static_cast<unsigned long long>(offset) >> 32);
    DWORD read = 0;
    if (!ReadFile(handle, buffer, DWORD(count), &read, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        errno = EIO;
        return -1;
    }
    return ssize_t(read);
}

extern "C" int mkostemp(char* nameTemplate, int flags) {
    const size_t length = std::strlen(nameTemplate);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::memset(nameTemplate + (length >= 6 ? length - 6 : length), 'X', length >= 6 ? 6 : 0);
        if (!fillTemplate(nameTemplate))
            return -1;
        const int fd = _open(nameTemplate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | flags,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            cfgvault::OwnerOnlyAccess::restrict(nameTemplate);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

extern "C" char* mkdtemp(char* nameTemplate) {
    const size_t length = std::strlen(nameTemplate);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::memset(nameTemplate + (length >= 6 ? length - 6 : length), 'X', length >= 6 ? 6 : 0);
        if (!fillTemplate(nameTemplate))
            return nullptr;
        if (_mkdir(nameTemplate) == 0) {
            cfgvault::OwnerOnlyAccess::restrict(nameTemplate);
            return nameTemplate;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

extern "C" int cfgvaultRestrictToOwner(const char* path) {
    return cfgvault::OwnerOnlyAccess::restrict(path) ? 0 : -1;
}

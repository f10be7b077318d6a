#include "platform/windows/OwnerOnlyAccess.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <vector>

namespace cfgvault::OwnerOnlyAccess {

namespace {

// The user this process runs as, from its token.
std::vector<unsigned char> currentUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return ok ? user : std::vector<unsigned char>{};
}

} // namespace

bool restrict(const QString& path) {
    const std::vector<unsigned char> user = currentUser();
    if (user.empty())
        return false;
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName =
        static_cast<LPWSTR>(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
    PACL list = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &list) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<ACL, decltype(&LocalFree)> owned(list, &LocalFree);
    std::wstring name = path.toStdWString();
    return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, list, nullptr) == ERROR_SUCCESS;
}

bool restrict(const char* path) {
    return restrict(QString::fromLocal8Bit(path));
}

} // namespace cfgvault::OwnerOnlyAccess

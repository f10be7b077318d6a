#include "history/BlobId.h"

namespace cfgvault::BlobId {

// libgit2 hashes the object itself: the Windows build has no OpenSSL.
git_oid of(const QByteArray& bytes) {
    git_oid id{};
    git_odb_hash(&id, bytes.constData(), size_t(bytes.size()), GIT_OBJECT_BLOB);
    return id;
}

} // namespace cfgvault::BlobId

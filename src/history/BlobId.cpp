/*
 * Computes the id git gives a blob, through OpenSSL first and through libgit2 when an OpenSSL step
 * fails.
 */
#include "history/BlobId.h"

#include <openssl/evp.h>

#include <memory>

namespace cfgvault::BlobId {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

bool sha1(const QByteArray& header, const QByteArray& bytes, git_oid& out) {
    const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int length = 0;
    // Each step runs only if the one before it succeeded, and the digest counts only when it fills
    // the whole 20-byte id.
    return context && EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) == 1 &&
           EVP_DigestUpdate(context.get(), header.constData(), size_t(header.size())) == 1 &&
           EVP_DigestUpdate(context.get(), bytes.constData(), size_t(bytes.size())) == 1 &&
           EVP_DigestFinal_ex(context.get(), out.id, &length) == 1 && length == GIT_OID_RAWSZ;
}

} // namespace

git_oid of(const QByteArray& bytes) {
    // An object's id is the SHA-1 of "blob <size>\0" followed by its bytes.
    const QByteArray header = "blob " + QByteArray::number(bytes.size()) + '\0';
    git_oid id{};
    // A three-byte file is hashed as "blob 3", a zero byte, then its bytes; libgit2 adds that
    // header itself, so it gets the bare bytes.
    if (!sha1(header, bytes, id))
        git_odb_hash(&id, bytes.constData(), size_t(bytes.size()), GIT_OBJECT_BLOB);
    return id;
}

} // namespace cfgvault::BlobId

#pragma once

#include <QByteArray>

#include <git2.h>

namespace cfgvault::BlobId {

// The id git gives a file holding `bytes`. A run compares every host's
// configuration with its last version by this id, so it is computed with
// OpenSSL's SHA-1, about three times as fast here as libgit2's
// collision-detecting one; libgit2 computes it when OpenSSL cannot.
git_oid of(const QByteArray& bytes);

} // namespace cfgvault::BlobId

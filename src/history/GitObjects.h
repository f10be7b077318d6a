/*
 * Gives each libgit2 object type a unique_ptr alias that carries its free function in the type, so
 * that a handle received through an out parameter is released on every way out of a scope.
 */
#pragma once

#include <git2.h>

#include <memory>

namespace cfgvault::git {

// Owning pointers to libgit2's objects, each freed by its own function.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* object) const { Free(object); }
};
// The free function is a template argument, not a stored pointer; unique_ptr skips it for a null
// handle.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using Repository = Owned<git_repository, git_repository_free>;
using Odb = Owned<git_odb, git_odb_free>;
using Config = Owned<git_config, git_config_free>;
using Reference = Owned<git_reference, git_reference_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using TreeEntry = Owned<git_tree_entry, git_tree_entry_free>;
using Blob = Owned<git_blob, git_blob_free>;
using Object = Owned<git_object, git_object_free>;
using Signature = Owned<git_signature, git_signature_free>;
using Diff = Owned<git_diff, git_diff_free>;
using Patch = Owned<git_patch, git_patch_free>;
using TreeBuilder = Owned<git_treebuilder, git_treebuilder_free>;

} // namespace cfgvault::git

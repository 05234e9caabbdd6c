/*
 * Builds commit histories for tests through libgit2 alone, with ids passed in and out as hex
 * strings. The constructor creates the repository and writes the one tree that the commits share;
 * Commit looks up the parents by id, and Chain calls it once per message. A libgit2 error seen by
 * Check marks the running test as failed, but throws nothing and lets the code go on.
 */
#pragma once

// A git repository made in a test's folder with libgit2: commits of an empty tree with fixed
// author and time, and replacement references.

#include <gtest/gtest.h>

#include <git2.h>

#include <string>
#include <vector>

namespace lu_test {

class GitTestRepository {
 public:
  explicit GitTestRepository(const std::string& path) {
    // libgit2 must be initialised before its other calls. It counts these calls, so the
    // destructor's shutdown pairs with this one and several repositories can exist at once.
    git_libgit2_init();
    Check(git_repository_init(&FRepository, path.c_str(), 0));
    git_treebuilder* builder = nullptr;
    // No source tree is given, so the builder starts empty and writes the empty tree.
    Check(git_treebuilder_new(&builder, FRepository, nullptr));
    Check(git_treebuilder_write(&FEmptyTree, builder));
    git_treebuilder_free(builder);
  }
  ~GitTestRepository() {
    // The repository has to be freed while the library is still initialised.
    git_repository_free(FRepository);
    git_libgit2_shutdown();
  }
  // A copy would free the same repository handle a second time.
  GitTestRepository(const GitTestRepository&) = delete;
  GitTestRepository& operator=(const GitTestRepository&) = delete;

  // The new commit's id; messages must differ, or equal commits share one id.
  std::string Commit(const std::string& message, const std::vector<std::string>& parents = {}) {
    git_signature* signature = nullptr;
    Check(git_signature_new(&signature, "Test", "test@example.org", 1600000000, 0));
    git_tree* tree = nullptr;
    Check(git_tree_lookup(&tree, FRepository, &FEmptyTree));
    std::vector<git_commit*> parentCommits;
    for (const std::string& parent : parents) {
      git_oid oid = Oid(parent);
      git_commit* commit = nullptr;
      Check(git_commit_lookup(&commit, FRepository, &oid));
      parentCommits.push_back(commit);
    }
    std::vector<const git_commit*> constParents(parentCommits.begin(), parentCommits.end());
    git_oid id;
    // The null after the repository is the reference to update: no branch or HEAD moves, so a
    // commit is found only by the id returned here.
    Check(git_commit_create(&id, FRepository, nullptr, signature, signature, nullptr, message.c_str(), tree,
                            constParents.size(), constParents.data()));
    for (git_commit* commit : parentCommits) git_commit_free(commit);
    git_tree_free(tree);
    git_signature_free(signature);
    return Hex(id);
  }

  // A linear history; the ids from the root on.
  std::vector<std::string> Chain(const std::vector<std::string>& messages, const std::string& parent = {}) {
    std::vector<std::string> ids;
    for (const std::string& message : messages) {
      // The first commit hangs on the given parent, or is a root if that is empty; each later one
      // hangs on the commit before it.
      const std::string& previous = ids.empty() ? parent : ids.back();
      ids.push_back(Commit(message, previous.empty() ? std::vector<std::string>{} : std::vector{previous}));
    }
    return ids;
  }

  // "refs/replace/<replaced>" pointing at the replacement.
  void Replace(const std::string& replaced, const std::string& replacement) {
    git_oid target = Oid(replacement);
    git_reference* reference = nullptr;
    // The 1 forces the creation, so a second replacement of the same commit overwrites the first.
    Check(git_reference_create(&reference, FRepository, ("refs/replace/" + replaced).c_str(), &target, 1, nullptr));
    git_reference_free(reference);
  }

 private:
  static void Check(int code) {
    if (code < 0) {
      const git_error* error = git_error_last();
      ADD_FAILURE() << "libgit2: " << (error ? error->message : "?");
    }
  }
  static git_oid Oid(const std::string& hex) {
    git_oid oid;
    Check(git_oid_fromstr(&oid, hex.c_str()));
    return oid;
  }
  static std::string Hex(const git_oid& oid) {
    // One more than the hex digits, for the closing zero.
    char text[GIT_OID_HEXSZ + 1];
    git_oid_tostr(text, sizeof text, &oid);
    return text;
  }

  git_repository* FRepository = nullptr;
  git_oid FEmptyTree{};
};

}  // namespace lu_test

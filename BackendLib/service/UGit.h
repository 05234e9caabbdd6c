#pragma once

// The least of the git layer over libgit2 that the build's generation number needs.

#include "lu/exception.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct git_repository;

namespace DudizezAzevoz {

class TStringStream;

// A failed libgit2 call: "Error: Git: <code>/<class>: <text>".
struct GitError : lu::exception {
  explicit GitError(const std::string& message) : lu::exception(message) {}
};

// The outcome of one libgit2 call; the message is read from libgit2 right away, since the
// next call overwrites it.
class GitResult {
 public:
  explicit GitResult(int code);
  int code() const { return FCode; }
  const std::string& message() const { return FMessage; }
  // Throws GitError for a negative code.
  void check() const;

 private:
  int32_t FCode;
  std::string FMessage;
};

// Holder of one open repository.
class GitRepository {
 public:
  GitRepository();
  ~GitRepository();
  GitRepository(GitRepository&&) noexcept;
  GitRepository& operator=(GitRepository&&) noexcept;

  // Opens the repository at the folder with an empty configuration, so that no
  // configuration file (the user's, the system's or its own) is read. Throws GitError; a
  // full holder is a broken invariant.
  void open(const std::string& path);
  void use_empty_config();
  git_repository* ptr() const { return FRepository.get(); }

 private:
  struct Free {
    void operator()(git_repository* repository) const;
  };
  std::unique_ptr<git_repository, Free> FRepository;
};

// Flag bit of the generation numbers: a commit imported from Subversion takes the revision
// of its "git-svn-id: svn://...@<revision>" line.
inline constexpr uint32_t GitUseSvnRevisions = 1;

// The generation number of the commit (40 hexadecimal digits) and of every ancestor visited
// on the way, by commit id: a root commit has 1, any other commit one more than the largest
// of its parents; "&lu-skiprev=1&" in a message adds nothing. Replacement references
// ("refs/replace/<id>") are followed, the numbers kept under the replaced ids.
std::map<std::string, uint64_t> ComputeGenerationNumbers(const GitRepository& repository, const std::string& commit,
                                                         uint32_t flags);
uint64_t CommitGenerationNumber(const GitRepository& repository, const std::string& commit, uint32_t flags);

// Release paths, the text after "lu-git://": "env/<environment>/<path>", "tag/<tag id>/<path>"
// or "commit/<commit id>/<path>", read from "repo.git/" of the installation's configuration root.
// A copy of the bytes of the file at the path, as a stream at 0.
std::unique_ptr<TStringStream> OpenGitPathStream(const std::string& releasePath);
// The paths of every file of the tree that the path names (its root only), sorted by path.
std::vector<std::string> ListGitTreeFiles(const std::string& releasePath);
// The tag id that "refs/tags/luenv/<environment>" points at, or "<notfound>".
std::string LookupEnvironmentTagId(const std::string& environment);

}  // namespace DudizezAzevoz

#pragma once

// The git layer over libgit2: the result of every call, which throws when it is dropped unless the
// caller accepted it, and one owning holder per libgit2 object type with the operations the system
// performs on it; generation numbers of commits; files of releases in the shared repository.

#include "lu/exception.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct git_blob;
struct git_cert;
struct git_commit;
struct git_credential;
struct git_index;
struct git_index_conflict_iterator;
struct git_index_entry;
struct git_object;
struct git_oid;
struct git_patch;
struct git_reference;
struct git_remote;
struct git_remote_callbacks;
struct git_remote_head;
struct git_repository;
struct git_signature;
struct git_strarray;
struct git_tag;
struct git_tree;
struct git_tree_entry;
struct git_treebuilder;

namespace DudizezAzevoz {

class TStringStream;

// A failed libgit2 call: "Error: Git: <code>/<class>: <text>".
struct GitError : lu::exception {
  explicit GitError(const std::string& message) : lu::exception(message) {}
};

// The outcome of one libgit2 call. The message is read from libgit2 at construction, since the
// next call overwrites libgit2's error record. Destroying a result with a negative code throws
// GitError, unless an exception began unwinding after the result was made: then the message only
// goes to the log, as a second exception would end the program.
class GitResult {
 public:
  explicit GitResult(int code);
  // A result whose message is the caller's, not libgit2's (a refusal that libgit2 reports only
  // through a callback); negative codes throw it as any other.
  GitResult(int code, std::string message);
  // The moved-from result is settled and stays silent.
  GitResult(GitResult&& other) noexcept;
  GitResult(const GitResult&) = delete;
  GitResult& operator=(const GitResult&) = delete;
  GitResult& operator=(GitResult&&) = delete;
  ~GitResult() noexcept(false);

  int code() const { return FCode; }
  const std::string& message() const { return FMessage; }
  // Accepts the given code (as a rule -3, not found): the result becomes 0 and true is answered.
  // Any other code stays as it is, and false is answered.
  bool ignore(int code);

 private:
  int32_t FUncaughtCount;
  int32_t FCode;
  std::string FMessage;
};

// The matching libgit2 release of each held type.
void GitFree(git_repository* p) noexcept;
void GitFree(git_signature* p) noexcept;
void GitFree(git_reference* p) noexcept;
void GitFree(git_commit* p) noexcept;
void GitFree(git_tree* p) noexcept;
void GitFree(git_tree_entry* p) noexcept;
void GitFree(git_treebuilder* p) noexcept;
void GitFree(git_tag* p) noexcept;
void GitFree(git_object* p) noexcept;
void GitFree(git_index* p) noexcept;
void GitFree(git_index_conflict_iterator* p) noexcept;
void GitFree(git_blob* p) noexcept;
void GitFree(git_remote* p) noexcept;
void GitFree(git_patch* p) noexcept;

// Owns at most one libgit2 object; null when empty. Movable, not copyable; a move over a full
// holder, a refill and destruction free the held object.
template <typename T>
class GitHolder {
 public:
  GitHolder() = default;
  ~GitHolder() { reset(); }
  GitHolder(GitHolder&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
  GitHolder& operator=(GitHolder&& other) noexcept {
    if (this != &other) {
      reset();
      FPtr = std::exchange(other.FPtr, nullptr);
    }
    return *this;
  }
  GitHolder(const GitHolder&) = delete;
  GitHolder& operator=(const GitHolder&) = delete;

  T* ptr() const { return FPtr; }
  // Frees what is held and hands the empty slot to libgit2 as its out-parameter, so that a failed
  // call leaves the holder empty.
  T** slot() {
    reset();
    return &FPtr;
  }
  void reset() noexcept {
    if (FPtr) GitFree(std::exchange(FPtr, nullptr));
  }

 private:
  T* FPtr = nullptr;
};

class GitTree;

// A repository that reads no configuration file: neither the user's, the system's nor its own. Its
// one setting is "core.symlinks" false: links are checked out as files holding their targets.
class GitRepository : public GitHolder<git_repository> {
 public:
  // A new bare repository at the path. Throws GitError; a full holder is a broken invariant.
  void init(const std::string& path);
  // Throws GitError; a full holder is a broken invariant.
  void open(const std::string& path);
  void use_empty_config();
  void set_workdir(const std::string& path);
  // The work directory ending in "/" (or the "\" it already ends in); throws "Object is nullptr"
  // for a repository without one.
  std::string workdir() const;
};

class GitSignature : public GitHolder<git_signature> {
 public:
  // The current time; throws GitError.
  void now(const std::string& name, const std::string& email);
};

class GitReference : public GitHolder<git_reference> {
 public:
  // The caller decides: a missing reference gives -3.
  GitResult lookup(const GitRepository& repository, const std::string& name);
  GitResult create(const GitRepository& repository, const std::string& name, const git_oid& oid, bool force,
                   const std::string& logMessage);
  // Sets the reference only while it still points at expected; throws GitError.
  void create_matching(const GitRepository& repository, const std::string& name, const git_oid& oid,
                       const git_oid& expected, const std::string& logMessage);
  // Deletes the reference from the repository, then empties the holder; throws GitError.
  void remove();
};

class GitTree : public GitHolder<git_tree> {
 public:
  // Throws GitError.
  void lookup(const GitRepository& repository, const git_oid& oid);
};

class GitTreeEntry : public GitHolder<git_tree_entry> {};

class GitTreeBuilder : public GitHolder<git_treebuilder> {
 public:
  // An empty builder; throws GitError.
  explicit GitTreeBuilder(const GitRepository& repository);
  // Throws GitError.
  void write(git_oid& out);
};

class GitCommit : public GitHolder<git_commit> {
 public:
  // Keeps the oid, then looks the commit up; the caller decides.
  GitResult lookup(const GitRepository& repository, const git_oid& oid);

  // Per file of the work directory (path relative to it with "/" between folders, the work
  // directory followed by that path, the matched pathspec "*", the size of the regular file the path
  // leads to, through a link, or 0 for anything else): negative fails the commit, 0 adds the file, 1
  // leaves it out, N of 2 or more leaves it out and records the empty file "<path>:<N>" instead.
  using TWorkdirFilter = std::function<int32_t(std::string_view path, std::string_view fullPath,
                                               std::string_view pathspec, int64_t size)>;
  // Fills the empty holder with a new commit of the tree, the parents in order; an empty reference
  // name moves no reference, else that reference is set to the commit. Throws GitError.
  void create(const GitRepository& repository, const std::string& referenceName, const GitSignature& author,
              const GitSignature& committer, const std::string& message, const GitTree& tree,
              const std::vector<const GitCommit*>& parents);
  // The signature as author and committer.
  void create(const GitRepository& repository, const std::string& referenceName, const GitSignature& signature,
              const std::string& message, const GitTree& tree, const std::vector<const GitCommit*>& parents);
  // Fills the empty holder with a commit of the repository's whole work directory as the filter
  // passes it, on the one parent, moving no reference. A fresh in-memory index becomes the
  // repository's index and stays so (the commit's entries only where its tree was built here, not
  // taken as kept). Every file is offered to the filter even after a failure;
  // a negative answer fails the commit with "Something went wrong while committing, your commit
  // has been aborted.", an exception of the filter with its own text (the last one wins), and
  // nothing is written then. libgit2's failures throw GitError. With statCache a file whose stat data
  // match the working folder's stat cache (TWorkdirStatCache) is not read again, and the tree of a
  // folder and parent whose entries a recent commit of the process had is taken, its objects put back
  // where the store lacks them; the tree is the same.
  void create_from_workdir(const GitRepository& repository, const git_oid& parent, const GitSignature& signature,
                           const std::string& message, const TWorkdirFilter& filter, bool statCache = false);

  // The commit's tree; throws GitError.
  GitTree tree() const;
  std::vector<git_oid> parent_ids() const;
  // The oid given to the last lookup, as raw bytes.
  const std::array<unsigned char, 20>& oid_bytes() const { return FOid; }

 private:
  std::array<unsigned char, 20> FOid{};
};

class GitTag : public GitHolder<git_tag> {
 public:
  // Throws GitError.
  static GitTag lookup(const GitRepository& repository, const git_oid& oid);
  // Empty for a tag without message.
  std::string message() const;
  // The names of the matching tags in libgit2's order; throws GitError.
  static std::vector<std::string> list_match(const GitRepository& repository, const std::string& pattern);
  // Writes the tag object only, no reference; throws GitError.
  static void create_annotation(git_oid& out, const GitRepository& repository, const git_oid& target,
                                const std::string& name, const std::string& message, const GitSignature& tagger);
};

class GitObject : public GitHolder<git_object> {
 public:
  // Throws GitError.
  static GitObject revparse(const GitRepository& repository, const git_oid& oid);
};

class GitIndex : public GitHolder<git_index> {
 public:
  // Per file (path relative to the work directory, matched pathspec): 0 adds, positive skips,
  // negative aborts.
  using TMatchedPath = std::function<int(std::string_view path, std::string_view pathspec)>;

  // In memory; throws GitError.
  static GitIndex create();
  // The index file at the path; throws GitError.
  static GitIndex open(const std::string& path);
  // An empty callback throws std::bad_function_call; throws GitError.
  void add_all(const std::vector<std::string>& pathspecs, const TMatchedPath& callback);
  void read_tree(const GitTree& tree);
  bool has_conflicts() const;
  std::vector<const git_index_entry*> entries() const;
  void add_frombuffer(const git_index_entry& entry, const std::string& contents);
  // A regular file (mode 0100644) at the path, every other field zero.
  void add_file(const std::string& path, const std::string& contents);
};

class GitIndexConflictIterator : public GitHolder<git_index_conflict_iterator> {};

class GitBlob : public GitHolder<git_blob> {
 public:
  // Throws GitError; a full holder is a broken invariant.
  void lookup(const GitRepository& repository, const git_oid& oid);
};

// --- Remotes ---

// libgit2's remote-callbacks record (version 1) with four callables behind fixed trampolines; the
// record's payload is this object, so a copy points its record at itself. libgit2 must not hold the
// record while the object is copied over or destroyed.
class GitRemoteCallbacks {
 public:
  // The URL and the user name from it may be null.
  using TCredentials =
      std::function<int(git_credential** out, const char* url, const char* userFromUrl, unsigned int allowedTypes)>;
  using TUpdateTips = std::function<int(const char* name, const git_oid* oldId, const git_oid* newId)>;
  // The status is null for an accepted update.
  using TPushUpdateReference = std::function<int(const char* name, const char* status)>;
  using TCertificateCheck = std::function<int(git_cert* certificate, int valid, const char* host)>;

  GitRemoteCallbacks();
  GitRemoteCallbacks(const GitRemoteCallbacks& other);
  GitRemoteCallbacks& operator=(const GitRemoteCallbacks& other);
  ~GitRemoteCallbacks();

  const git_remote_callbacks& record() const { return *FRecord; }

  // Empty callables: the credentials and certificate-check trampolines answer libgit2's
  // pass-through code (no credential from here; libgit2's own verdict, its known_hosts check or
  // TLS validation, stands); the update-tips and push-update trampolines answer 0, since libgit2
  // takes any other code from them as a failure of the operation.
  TCredentials credentials;
  TUpdateTips update_tips;
  TPushUpdateReference push_update_reference;
  TCertificateCheck certificate_check;

  // An exception must not unwind through libgit2's C frames: the trampolines keep it and fail the
  // call, and the operation rethrows it, once, after libgit2 has returned.
  void keep_failure(std::exception_ptr failure) { FFailure = std::move(failure); }
  void rethrow_failure();

 private:
  std::unique_ptr<git_remote_callbacks> FRecord;
  std::exception_ptr FFailure;
};

// libgit2's push options (version 1) as initialised by libgit2; a push replaces their remote
// callbacks with its own and keeps only their push-negotiation entry.
class GitPushOptions {
 public:
  struct TRecord;
  GitPushOptions();
  GitPushOptions(const GitPushOptions& other);
  GitPushOptions& operator=(const GitPushOptions& other);
  ~GitPushOptions();
  const TRecord& record() const { return *FRecord; }
  // The push goes on only when it makes exactly one reference, new on the remote; any other push
  // fails with -7 before anything is sent (NewBranchPushNegotiation).
  void only_new_reference();

 private:
  std::unique_ptr<TRecord> FRecord;
};

// libgit2's fetch options (version 1) as initialised by libgit2, with the callables a download
// uses; the download sets the credentials and certificate check itself.
class GitFetchOptions {
 public:
  struct TRecord;
  GitFetchOptions();
  GitFetchOptions(const GitFetchOptions& other);
  GitFetchOptions& operator=(const GitFetchOptions& other);
  ~GitFetchOptions();
  const TRecord& record() const { return *FRecord; }

  GitRemoteCallbacks callbacks;

 private:
  std::unique_ptr<TRecord> FRecord;
};

// An anonymous remote with the options it was made from: "url", "user", "pass", "pubkey_file",
// "privkey_file", "pubkey", "privkey" and "server_cert_ssh", the host key's MD5 (32 hexadecimal
// digits) or SHA-1 (40) fingerprint in either letter case.
class GitRemote : public GitHolder<git_remote> {
 public:
  // Throws GitError, also for a URL libgit2 refuses.
  GitRemote(const GitRepository& repository, std::map<std::string, std::string> options);
  const std::map<std::string, std::string>& options() const { return FOptions; }

  // Sets the credentials and certificate-check callables from the options. Within one connect,
  // download or push each credential type is answered once: asked again, after a refusal, the
  // callable answers GIT_EAUTH, so that one wrong password costs the account one failed login.
  void setup_auth_callbacks(GitRemoteCallbacks& callbacks) const;
  // Connects for fetching with the callbacks and the options' authentication; throws GitError.
  void connect(GitRemoteCallbacks callbacks);
  // The heads the connected remote advertises, valid while it stays connected; throws GitError.
  std::vector<const git_remote_head*> ls() const;
  // The oid of the first advertised head of exactly that name, or the all-zero oid.
  git_oid find_head(const std::string& name) const;
  // Null options download with libgit2's defaults; the caller decides on the result.
  GitResult download(const std::vector<std::string>& refspecs, const GitFetchOptions* options);
  // A reference the remote refuses gives code -1 and "Failed to update remote reference: " + its
  // status ("?" for an empty one).
  GitResult push(const std::vector<std::string>& refspecs, const GitPushOptions& options);
  // Pushes the commit to the remote reference through the local reference "refs/lumora/tmp/" +
  // its oid, removed again whatever the push's outcome. A leftover reference of that name throws
  // GitError before anything is sent, and stays.
  GitResult push_commit(const GitRepository& repository, const git_oid& commit, const std::string& remoteName,
                        const GitPushOptions& options);
  // The same for an annotated tag object, pushed to "refs/tags/" + name.
  GitResult push_tag(const GitRepository& repository, const git_oid& tag, const std::string& name,
                     const GitPushOptions& options);

 private:
  GitResult push_through_temporary(const GitRepository& repository, const git_oid& target,
                                   const std::string& remoteName, const GitPushOptions& options);

  std::map<std::string, std::string> FOptions;
};

class GitPatch : public GitHolder<git_patch> {
 public:
  // The patch as printed by libgit2; an empty holder is a broken invariant. Throws GitError.
  static std::string to_string(const GitPatch& patch);
};

// A string array that libgit2 filled, released when the scope ends.
class GitStrArray {
 public:
  GitStrArray();
  ~GitStrArray();
  GitStrArray(const GitStrArray&) = delete;
  GitStrArray& operator=(const GitStrArray&) = delete;
  git_strarray* ptr() { return FArray.get(); }
  std::vector<std::string> strings() const;

 private:
  std::unique_ptr<git_strarray> FArray;
};

// Initialises libgit2 once per process; every holder that is filled first calls it, and so must
// a caller of libgit2 that holds nothing yet.
void EnsureLibGit2();

// 40 lower-case hexadecimal digits.
std::string GitOidToString(const git_oid& oid);
// Throws GitError for a text that is not 40 hexadecimal digits.
git_oid ParseGitOid(const std::string& text);
// "<major>.<minor>.<revision>" of the linked libgit2.
std::string LibGit2Version();

// --- Generation numbers ---

// Orders oids as git_oid_cmp does.
struct GitOidLess {
  bool operator()(const git_oid& a, const git_oid& b) const;
};
using TGitGenerationNumbers = std::map<git_oid, uint64_t, GitOidLess>;

// Flag bit of the generation numbers: a commit imported from Subversion takes the revision
// of its "git-svn-id: svn://...@<revision>" line.
inline constexpr uint32_t GitUseSvnRevisions = 1;

// The generation number of the commit and of every ancestor visited on the way, by oid: a root
// commit has 1, any other commit one more than the largest of its parents; "&lu-skiprev=1&" in a
// message adds nothing. Replacement references ("refs/replace/<id>") are followed, the numbers
// kept under the replaced ids; a cycle of replacements or a history made cyclic by them throws
// GitError, as does every failed lookup.
TGitGenerationNumbers ComputeGenerationNumbers(const GitRepository& repository, const git_oid& commit,
                                               uint32_t flags);
// The number of the commit alone, from the same walk.
uint64_t GenerationNumber(const GitRepository& repository, const git_oid& commit, uint32_t flags);

// Release paths, the text after "lu-git://": "env/<environment>/<path>", "tag/<tag id>/<path>"
// or "commit/<commit id>/<path>", read from "repo.git/" of the installation's configuration root,
// opened anew on every call.
// The tree the path names and its repository; path keeps only the part inside the tree. Throws
// "Invalid filename: only 'env/', 'tag/' and 'commit/' supported for now.", "Invalid filename: no
// env/tag specified.", "Empty env/tag." or GitError.
void ResolveGitTree(GitTree& tree, GitRepository& repository, std::string& path);
// A copy of the bytes of the file at the path, as a stream at 0; a path inside the tree that
// leaves it throws "Invalid filename." before the file is looked up.
std::unique_ptr<TStringStream> OpenGitPathStream(const std::string& releasePath);
// The paths of every file of the tree that the path names (its root only, else "Only root
// suported currently."), sorted by path.
std::vector<std::string> ListGitTreeFiles(const std::string& releasePath);
// The tag id that "refs/tags/luenv/<environment>" points at, or "<notfound>" (also without a
// repository).
std::string LookupEnvironmentTagId(const std::string& environment);

}  // namespace DudizezAzevoz

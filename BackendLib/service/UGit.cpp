/*
 * Wraps libgit2 in owning handles and builds on them the look-up of files in the release
 * repository and the generation numbers of commits. A libgit2 return code goes into a GitResult,
 * whose destructor reports a negative code that was not ignored, so a result dropped at once acts
 * as a check and one that is kept can be asked first. ResolveGitTree opens the release repository
 * and leads a path to a tree, from which the file readers go on; ComputeGenerationNumbers walks a
 * history with a stack of its own.
 */
#include "service/UGit.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "database/UServerDataPaths.h"
#include "log/ULogging.h"

#include <boost/regex.hpp>
#include <git2.h>
#include <git2/sys/config.h>
#include <git2/sys/diff.h>
#include <git2/sys/repository.h>

#include <cstring>
#include <exception>
#include <optional>
#include <set>

namespace DudizezAzevoz {

// The local static runs the set-up once, with threads that arrive meanwhile waiting for it, so a
// function that may be the first to use libgit2 can simply call this.
void EnsureLibGit2() {
  // Never shut down: other threads may still hold repositories at exit.
  static const int initialised = [] {
    const int count = git_libgit2_init();
    // Trees up to 1 MiB stay in the object cache: its default keeps none above 4 KiB, a folder of about
    // a hundred entries, so a merge over three trees read, inflated and hashed each such folder three times.
    git_libgit2_opts(GIT_OPT_SET_CACHE_OBJECT_LIMIT, GIT_OBJECT_TREE, size_t{1} << 20);
    return count;
  }();
  (void)initialised;
}

namespace {

// Makes the result and drops it at once, so that a negative code throws.
void ThrowOnError(int code) { GitResult result(code); }

int32_t UncaughtCount() { return static_cast<int32_t>(std::uncaught_exceptions()); }

// A byte buffer that libgit2 filled, released when the scope ends (git_buf_dispose, the present
// name of git_buf_free). libgit2 declares the record without a tag name, so it stays out of the header.
class GitBuf {
 public:
  GitBuf() = default;
  ~GitBuf() { git_buf_dispose(&FBuf); }
  GitBuf(const GitBuf&) = delete;
  GitBuf& operator=(const GitBuf&) = delete;
  git_buf* ptr() { return &FBuf; }
  std::string str() const { return FBuf.ptr ? std::string(FBuf.ptr, FBuf.size) : std::string(); }

 private:
  git_buf FBuf = GIT_BUF_INIT;
};

}  // namespace

GitResult::GitResult(int code) : FUncaughtCount(UncaughtCount()), FCode(code) {
  if (code >= 0) return;
  EnsureLibGit2();  // the error record lives in libgit2's per-thread state
  // Read at once, as a later libgit2 call on this thread may replace the record. Code -3 with
  // class 4 becomes "Error: Git: -3/4: " and the text; without a record the class is -1 and the
  // text "?".
  const git_error* error = git_error_last();
  FMessage = "Error: Git: " + std::to_string(code) + "/" + std::to_string(error ? error->klass : -1) + ": " +
             (error && error->message ? error->message : "?");
}

GitResult::GitResult(int code, std::string message)
    : FUncaughtCount(UncaughtCount()), FCode(code), FMessage(code < 0 ? std::move(message) : std::string()) {}

// The source is left with code 0, so that only the new owner reports the failure. The count of
// uncaught exceptions is taken over with it, not read again.
GitResult::GitResult(GitResult&& other) noexcept
    : FUncaughtCount(other.FUncaughtCount),
      FCode(std::exchange(other.FCode, 0)),
      FMessage(std::move(other.FMessage)) {}

// Compares the uncaught exceptions with those at construction. An equal count means that no
// further exception is unwinding the scope, and the failure is thrown. A different one, say 1
// after 0, means that another exception is on its way, where a second throw would end the process,
// so the message is only logged.
GitResult::~GitResult() noexcept(false) {
  if (FCode >= 0) return;
  if (UncaughtCount() == FUncaughtCount) throw GitError(FMessage);
  Log(FMessage);
}

// Clears the failure only when it is exactly this code. False therefore means either success or
// another failure, which the destructor still reports.
bool GitResult::ignore(int code) {
  if (FCode != code) return false;
  FCode = 0;
  return true;
}

void GitFree(git_repository* p) noexcept { git_repository_free(p); }
void GitFree(git_signature* p) noexcept { git_signature_free(p); }
void GitFree(git_reference* p) noexcept { git_reference_free(p); }
void GitFree(git_commit* p) noexcept { git_commit_free(p); }
void GitFree(git_tree* p) noexcept { git_tree_free(p); }
void GitFree(git_tree_entry* p) noexcept { git_tree_entry_free(p); }
void GitFree(git_treebuilder* p) noexcept { git_treebuilder_free(p); }
void GitFree(git_tag* p) noexcept { git_tag_free(p); }
void GitFree(git_object* p) noexcept { git_object_free(p); }
void GitFree(git_index* p) noexcept { git_index_free(p); }
void GitFree(git_index_conflict_iterator* p) noexcept { git_index_conflict_iterator_free(p); }
void GitFree(git_blob* p) noexcept { git_blob_free(p); }
void GitFree(git_remote* p) noexcept { git_remote_free(p); }
void GitFree(git_patch* p) noexcept { git_patch_free(p); }

std::string GitOidToString(const git_oid& oid) {
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &oid);
  return text;
}

git_oid ParseGitOid(const std::string& text) {
  EnsureLibGit2();
  git_oid oid;
  // git_oid_fromstr reads 40 digits and would take the head of a longer text; the counted form
  // refuses that one. Read as its head, an id with a line end kept after it would lose data in the
  // release clean-up: the text counts as in use, the release's own reference is deleted as unused,
  // and making the reference again under that text fails.
  ThrowOnError(text.size() > GIT_OID_HEXSZ ? git_oid_fromstrn(&oid, text.data(), text.size())
                                            : git_oid_fromstr(&oid, text.c_str()));
  return oid;
}

std::string LibGit2Version() {
  int major = 0;
  int minor = 0;
  int revision = 0;
  git_libgit2_version(&major, &minor, &revision);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

// --- GitRepository ---

void GitRepository::init(const std::string& path) {
  LU_ASSERT(!ptr());
  EnsureLibGit2();
  // The last argument makes the repository bare, without a work directory; set_workdir can name
  // one later.
  ThrowOnError(git_repository_init(slot(), path.c_str(), 1));
  use_empty_config();
}

void GitRepository::open(const std::string& path) {
  LU_ASSERT(!ptr());
  EnsureLibGit2();
  ThrowOnError(git_repository_open(slot(), path.c_str()));
  use_empty_config();
}

namespace {

// A read-only configuration of one fixed entry, "core.symlinks" false: a link entry of a tree is
// checked out as a small file holding its target, so that no file of a work directory leads out of it.
git_config_entry SymlinksOff = {"core.symlinks", "false", 0, GIT_CONFIG_LEVEL_APP, [](git_config_entry*) {}, nullptr};

// Iterator must stay the first member: libgit2 hands back a pointer to it, which the callbacks
// cast to the whole record.
struct TFixedConfigIterator {
  git_config_iterator Iterator;
  bool Done = false;
};

// Hands out the address of the static entry, so a look-up allocates nothing and the entry's own
// free function has nothing to do. For any other name libgit2 is told that there is no such
// setting.
int FixedConfigGet(git_config_backend*, const char* key, git_config_entry** out) {
  if (std::strcmp(key, SymlinksOff.name) != 0) return GIT_ENOTFOUND;
  *out = &SymlinksOff;
  return 0;
}

// Nothing is ever written to it.
int FixedConfigRefuseSet(git_config_backend*, const char*, const char*) { return GIT_ERROR; }
int FixedConfigRefuseMultivar(git_config_backend*, const char*, const char*, const char*) { return GIT_ERROR; }
int FixedConfigRefuseDelete(git_config_backend*, const char*) { return GIT_ERROR; }

int FixedConfigIterate(git_config_iterator** out, git_config_backend* backend) {
  auto* iterator = new TFixedConfigIterator;
  iterator->Iterator.backend = backend;
  iterator->Iterator.flags = 0;
  iterator->Iterator.next = [](git_config_entry** entry, git_config_iterator* raw) {
    auto* self = reinterpret_cast<TFixedConfigIterator*>(raw);
    if (self->Done) return static_cast<int>(GIT_ITEROVER);
    self->Done = true;
    *entry = &SymlinksOff;
    return 0;
  };
  iterator->Iterator.free = [](git_config_iterator* raw) { delete reinterpret_cast<TFixedConfigIterator*>(raw); };
  *out = &iterator->Iterator;
  return 0;
}

git_config_backend* NewFixedConfig() {
  git_config_backend& backend = *new git_config_backend;
  git_config_init_backend(&backend, GIT_CONFIG_BACKEND_VERSION);
  backend.readonly = 1;
  backend.open = [](git_config_backend*, git_config_level_t, const git_repository*) { return 0; };
  backend.get = FixedConfigGet;
  backend.set = FixedConfigRefuseSet;
  backend.set_multivar = FixedConfigRefuseMultivar;
  backend.del = FixedConfigRefuseDelete;
  backend.del_multivar = FixedConfigRefuseSet;
  backend.iterator = FixedConfigIterate;
  // The content cannot change, so another backend of the same kind serves as the snapshot. It has
  // to be a separate one, since libgit2 frees it separately.
  backend.snapshot = [](git_config_backend** out, git_config_backend*) {
    *out = NewFixedConfig();
    return 0;
  };
  backend.lock = [](git_config_backend*) { return 0; };
  backend.unlock = [](git_config_backend*, int) { return 0; };
  backend.free = [](git_config_backend* raw) { delete raw; };
  return &backend;
}

}  // namespace

// Replaces the configuration that libgit2 would gather from the files of the repository, the user
// and the system, so that none of them affects what is done through this handle.
void GitRepository::use_empty_config() {
  LU_ASSERT_MSG(ptr(), "Object is nullptr");
  git_config* config = nullptr;
  ThrowOnError(git_config_new(&config));
  git_config_backend* fixed = NewFixedConfig();
  // The configuration takes over the backend only when this call succeeds. After a failure both
  // still belong to this function, which releases them before it throws.
  if (const int added = git_config_add_backend(config, fixed, GIT_CONFIG_LEVEL_APP, ptr(), 0); added < 0) {
    fixed->free(fixed);
    git_config_free(config);
    ThrowOnError(added);
  }
  // The code is kept as a plain integer until the local reference is dropped; throwing at this
  // point would leak the configuration.
  const int code = git_repository_set_config(ptr(), config);
  // The repository keeps its own reference.
  git_config_free(config);
  ThrowOnError(code);
}

void GitRepository::set_workdir(const std::string& path) {
  // With 0 as the last argument only this open repository learns of the folder; no link file is
  // written into it.
  ThrowOnError(git_repository_set_workdir(ptr(), path.c_str(), 0));
}

std::string GitRepository::workdir() const {
  const char* folder = ptr() ? git_repository_workdir(ptr()) : nullptr;
  if (!folder) throw lu::exception("Object is nullptr");
  std::string text = folder;
  if (!text.ends_with('/') && !text.ends_with('\\')) text += '/';
  return text;
}

// --- GitSignature, GitReference ---

void GitSignature::now(const std::string& name, const std::string& email) {
  LU_ASSERT(!ptr());
  EnsureLibGit2();
  ThrowOnError(git_signature_now(slot(), name.c_str(), email.c_str()));
}

// The result goes back to the caller, who can keep it and ignore GIT_ENOTFOUND; when it is dropped
// unread, a failure throws at the end of that statement.
GitResult GitReference::lookup(const GitRepository& repository, const std::string& name) {
  return GitResult(git_reference_lookup(slot(), repository.ptr(), name.c_str()));
}

GitResult GitReference::create(const GitRepository& repository, const std::string& name, const git_oid& oid,
                               bool force, const std::string& logMessage) {
  LU_ASSERT(!ptr());
  return GitResult(
      git_reference_create(slot(), repository.ptr(), name.c_str(), &oid, force ? 1 : 0, logMessage.c_str()));
}

// Updates the reference only if it still points to expected, so a change made by someone else in
// between throws instead of being overwritten.
void GitReference::create_matching(const GitRepository& repository, const std::string& name, const git_oid& oid,
                                   const git_oid& expected, const std::string& logMessage) {
  LU_ASSERT(!ptr());
  ThrowOnError(git_reference_create_matching(slot(), repository.ptr(), name.c_str(), &oid, 1, &expected,
                                             logMessage.c_str()));
}

void GitReference::remove() {
  // The reference is deleted from the repository before the handle is emptied, so the handle keeps
  // its object when the deletion throws.
  ThrowOnError(git_reference_delete(ptr()));
  reset();
}

// --- Trees, commits, tags, objects ---

void GitTree::lookup(const GitRepository& repository, const git_oid& oid) {
  LU_ASSERT(!ptr());
  ThrowOnError(git_tree_lookup(slot(), repository.ptr(), &oid));
}

GitTreeBuilder::GitTreeBuilder(const GitRepository& repository) {
  ThrowOnError(git_treebuilder_new(slot(), repository.ptr(), nullptr));
}

void GitTreeBuilder::write(git_oid& out) { ThrowOnError(git_treebuilder_write(&out, ptr())); }

GitResult GitCommit::lookup(const GitRepository& repository, const git_oid& oid) {
  LU_ASSERT(!ptr());
  // Noted before the look-up, so the id is set even when the result reports a failure.
  std::memcpy(FOid.data(), oid.id, FOid.size());
  return GitResult(git_commit_lookup(slot(), repository.ptr(), &oid));
}

GitTree GitCommit::tree() const {
  GitTree tree;
  ThrowOnError(git_commit_tree(tree.slot(), ptr()));
  return tree;
}

// The ids are copied, so the list outlives the commit. The first parent comes first, and a root
// commit gives an empty list.
std::vector<git_oid> GitCommit::parent_ids() const {
  std::vector<git_oid> parents;
  const unsigned int count = git_commit_parentcount(ptr());
  parents.reserve(count);
  for (unsigned int i = 0; i < count; ++i) parents.push_back(*git_commit_parent_id(ptr(), i));
  return parents;
}

GitTag GitTag::lookup(const GitRepository& repository, const git_oid& oid) {
  GitTag tag;
  ThrowOnError(git_tag_lookup(tag.slot(), repository.ptr(), &oid));
  return tag;
}

std::string GitTag::message() const {
  const char* text = git_tag_message(ptr());
  return text ? text : "";
}

std::vector<std::string> GitTag::list_match(const GitRepository& repository, const std::string& pattern) {
  GitStrArray names;
  ThrowOnError(git_tag_list_match(names.ptr(), pattern.c_str(), repository.ptr()));
  return names.strings();
}

// Writes the tag object alone and no reference, so the tag cannot be found by name until the
// caller makes a reference to the id in out.
void GitTag::create_annotation(git_oid& out, const GitRepository& repository, const git_oid& target,
                               const std::string& name, const std::string& message, const GitSignature& tagger) {
  const GitObject object = GitObject::revparse(repository, target);
  ThrowOnError(git_tag_annotation_create(&out, repository.ptr(), name.c_str(), object.ptr(), tagger.ptr(),
                                         message.c_str()));
}

GitObject GitObject::revparse(const GitRepository& repository, const git_oid& oid) {
  GitObject object;
  ThrowOnError(git_revparse_single(object.slot(), repository.ptr(), GitOidToString(oid).c_str()));
  return object;
}

// --- GitIndex ---

GitIndex GitIndex::create() {
  EnsureLibGit2();
  GitIndex index;
  ThrowOnError(git_index_new(index.slot()));
  return index;
}

GitIndex GitIndex::open(const std::string& path) {
  EnsureLibGit2();
  GitIndex index;
  ThrowOnError(git_index_open(index.slot(), path.c_str()));
  return index;
}

void GitIndex::add_all(const std::vector<std::string>& pathspecs, const TMatchedPath& callback) {
  if (!callback) throw std::bad_function_call();
  std::vector<char*> texts;
  for (const std::string& pathspec : pathspecs) texts.push_back(const_cast<char*>(pathspec.c_str()));
  const git_strarray array{texts.data(), texts.size()};
  // An exception must not unwind through libgit2's C frames: the trampoline keeps it, stops the
  // scan, and it is thrown again once libgit2 has returned.
  struct TPayload {
    const TMatchedPath& Callback;
    std::exception_ptr Failure;
  } payload{callback, nullptr};
  // The callback's number reaches libgit2 unchanged: 0 adds the path, a positive one skips it and
  // a negative one ends the scan.
  const git_index_matched_path_cb trampoline = [](const char* path, const char* matched, void* data) -> int {
    auto& state = *static_cast<TPayload*>(data);
    try {
      return state.Callback(path ? std::string_view(path) : std::string_view(),
                            matched ? std::string_view(matched) : std::string_view());
    } catch (...) {
      state.Failure = std::current_exception();
      return -1;
    }
  };
  const int code = git_index_add_all(ptr(), &array, 0, trampoline, &payload);
  // Comes before the check of the code, which in this case only repeats the -1 of the trampoline
  // and would hide the real cause.
  if (payload.Failure) std::rethrow_exception(payload.Failure);
  ThrowOnError(code);
}

void GitIndex::read_tree(const GitTree& tree) { ThrowOnError(git_index_read_tree(ptr(), tree.ptr())); }

bool GitIndex::has_conflicts() const { return git_index_has_conflicts(ptr()) != 0; }

// The pointers belong to the index and hold only until it is changed or released.
std::vector<const git_index_entry*> GitIndex::entries() const {
  const size_t count = git_index_entrycount(ptr());
  std::vector<const git_index_entry*> result;
  result.reserve(count);
  for (size_t i = 0; i < count; ++i) result.push_back(git_index_get_byindex(ptr(), i));
  return result;
}

// libgit2 stores the contents as a blob in the repository that owns the index, so an index without
// a repository is refused.
void GitIndex::add_frombuffer(const git_index_entry& entry, const std::string& contents) {
  ThrowOnError(git_index_add_from_buffer(ptr(), &entry, contents.data(), contents.size()));
}

void GitIndex::add_file(const std::string& path, const std::string& contents) {
  git_index_entry entry;
  // The zeroed record leaves the stage at 0, which means an entry without a conflict; the mode
  // below marks a plain file that is not executable.
  std::memset(&entry, 0, sizeof entry);
  entry.mode = GIT_FILEMODE_BLOB;
  entry.path = path.c_str();
  add_frombuffer(entry, contents);
}

// --- Blobs, remotes, patches and the value records ---

void GitBlob::lookup(const GitRepository& repository, const git_oid& oid) {
  LU_ASSERT(!ptr());
  ThrowOnError(git_blob_lookup(slot(), repository.ptr(), &oid));
}

GitRemote::GitRemote(const GitRepository& repository, std::map<std::string, std::string> options)
    : FOptions(std::move(options)) {
  LU_ASSERT(!ptr());
  const auto url = FOptions.find("url");
  // An anonymous remote is not saved in the configuration, which here refuses writes. Without a
  // "url" option the empty text is passed on, and libgit2 rejects it.
  ThrowOnError(git_remote_create_anonymous(slot(), repository.ptr(), url == FOptions.end() ? "" : url->second.c_str()));
}

std::string GitPatch::to_string(const GitPatch& patch) {
  LU_ASSERT_REPORT(patch.ptr(), "ptr()", __LINE__, "");
  GitBuf buffer;
  ThrowOnError(git_patch_print(patch.ptr(), git_diff_print_callback__to_buf, buffer.ptr()));
  return buffer.str();
}

GitStrArray::GitStrArray() : FArray(std::make_unique<git_strarray>()) {}
GitStrArray::~GitStrArray() { git_strarray_dispose(FArray.get()); }

std::vector<std::string> GitStrArray::strings() const {
  std::vector<std::string> result;
  for (size_t i = 0; i < FArray->count; ++i) result.emplace_back(FArray->strings[i]);
  return result;
}

// --- Generation numbers ---

bool GitOidLess::operator()(const git_oid& a, const git_oid& b) const { return git_oid_cmp(&a, &b) < 0; }

namespace {

// The replacement references of the repository, replaced oid to replacement, read once per walk:
// a lookup per commit would cost a file-system probe each.
class TReplacements {
 public:
  explicit TReplacements(const GitRepository& repository) {
    git_reference_iterator* raw = nullptr;
    ThrowOnError(git_reference_iterator_glob_new(&raw, repository.ptr(), "refs/replace/*"));
    const std::unique_ptr<git_reference_iterator, void (*)(git_reference_iterator*)> iterator(
        raw, git_reference_iterator_free);
    for (;;) {
      GitReference reference;
      {
        GitResult next(git_reference_next(reference.slot(), iterator.get()));
        if (next.ignore(GIT_ITEROVER)) break;
      }  // any other failure throws here
      // The prefix "refs/replace/" has 13 characters, so a fitting name has 53. Comparing the
      // parsed id, turned back into text, with the name also leaves out names with upper-case
      // digits.
      const std::string name = git_reference_name(reference.ptr());
      git_oid replaced;
      // Only a name of 40 hexadecimal digits names a commit it replaces.
      if (name.size() != 13 + GIT_OID_HEXSZ || git_oid_fromstrn(&replaced, name.c_str() + 13, GIT_OID_HEXSZ) < 0 ||
          GitOidToString(replaced) != name.substr(13))
        continue;
      const git_oid* target = git_reference_target(reference.ptr());
      // A symbolic replacement is remembered and not refused yet: it becomes an error only if
      // Follow reaches that commit.
      if (!target) FSymbolic.insert(replaced);
      else
        FTargets.emplace(replaced, *target);
    }
  }

  // The end of the chain of replacements that starts at the commit.
  git_oid Follow(const git_oid& start) const {
    if (FTargets.empty() && FSymbolic.empty()) return start;
    git_oid current = start;
    // With A replaced by B and B by C, A leads to C. With B replaced by A instead, the second step
    // finds A already in the set and throws, where the loop would otherwise go round for good.
    std::set<git_oid, GitOidLess> seen{start};
    for (;;) {
      if (FSymbolic.count(current))
        throw GitError("Error: Git: The replacement of " + GitOidToString(current) + " is symbolic.");
      const auto target = FTargets.find(current);
      if (target == FTargets.end()) return current;
      if (!seen.insert(target->second).second)
        throw GitError("Error: Git: Replacement references form a cycle at " + GitOidToString(target->second) + ".");
      current = target->second;
    }
  }

 private:
  std::map<git_oid, git_oid, GitOidLess> FTargets;
  std::set<git_oid, GitOidLess> FSymbolic;
};

// What a visit reads of a commit that must wait for its parents, kept so that the second visit
// reads nothing again.
struct TWaitingCommit {
  std::vector<git_oid> Parents;
  bool Skip = false;
  std::optional<uint64_t> SvnRevision;
};

}  // namespace

// Goes depth first with an explicit stack, so that a long history cannot exhaust the call stack.
// The first visit to a commit pushes the parents that have no number yet and leaves the commit
// below them; the next visit finds them numbered and computes its own. The answer holds the
// numbers of the ancestors as well.
TGitGenerationNumbers ComputeGenerationNumbers(const GitRepository& repository, const git_oid& commit,
                                               uint32_t flags) {
  static const boost::regex svnLine("git-svn-id: svn://[^@]*@([0-9]+)", boost::regex::ECMAScript);
  LU_ASSERT_MSG(repository.ptr(), "Object is nullptr");
  const TReplacements replacements(repository);
  TGitGenerationNumbers numbers;
  // Commits that wait for the numbers of their parents; meeting one as a parent again means
  // that replacements made the history cyclic, which would never end.
  std::map<git_oid, TWaitingCommit, GitOidLess> waiting;
  std::vector<git_oid> stack{commit};
  while (!numbers.count(commit) && !stack.empty()) {
    const git_oid current = stack.back();
    // Two children can push the same parent before it has a number; the copy left lower on the
    // stack is dropped here.
    if (numbers.count(current)) {
      stack.pop_back();
      continue;
    }
    TWaitingCommit read;
    const auto known = waiting.find(current);
    if (known != waiting.end()) {
      read = std::move(known->second);
      waiting.erase(known);
    } else {
      GitCommit found;
      // Parents and message come from the replacement, while the number is stored under the id
      // that was asked for, since that is the one the children name. The dropped result throws
      // when the commit cannot be read.
      found.lookup(repository, replacements.Follow(current));
      read.Parents = found.parent_ids();
      const char* text = git_commit_message(found.ptr());
      const std::string_view message = text ? text : "";
      read.Skip = message.find("&lu-skiprev=1&") != std::string_view::npos;
      boost::match_results<std::string_view::const_iterator> match;
      // The plain search comes first, so that the regular expression runs only on messages that
      // hold the marker.
      if ((flags & GitUseSvnRevisions) && message.find("git-svn-id: svn://") != std::string_view::npos &&
          boost::regex_search(message.begin(), message.end(), match, svnLine))
        read.SvnRevision = static_cast<uint64_t>(StrToInt64(match[1].str()));
    }
    uint64_t largest = 0;
    bool complete = true;
    for (const git_oid& parent : read.Parents) {
      const auto number = numbers.find(parent);
      if (number != numbers.end()) {
        largest = std::max(largest, number->second);
        continue;
      }
      if (waiting.count(parent))
        throw GitError("Error: Git: The commit history is cyclic at " + GitOidToString(parent) + ".");
      stack.push_back(parent);
      complete = false;
    }
    if (!complete) {
      waiting.emplace(current, std::move(read));
      continue;
    }
    stack.pop_back();
    // Parents numbered 2 and 5 give 6, or 5 when the message asks for a skip; a root commit gets
    // 1, or 0 with a skip. A revision taken from the message goes before both: a commit naming
    // revision 120 gets 120, whatever its parents have.
    numbers[current] = read.SvnRevision ? *read.SvnRevision : read.Skip ? largest : largest + 1;
  }
  return numbers;
}

// Walks the whole history for a single number. For several commits, one call of
// ComputeGenerationNumbers on a common descendant does that work once.
uint64_t GenerationNumber(const GitRepository& repository, const git_oid& commit, uint32_t flags) {
  return ComputeGenerationNumbers(repository, commit, flags).at(commit);
}

// --- Release paths ---

namespace {

std::string ReleaseRepositoryPath() { return IncludeTrailingPathDelimiter(GetInstallLayout().FInstallDir) + "repo.git/"; }

}  // namespace

// repository comes in unopened and has to outlive tree. path is cut down to the part inside the
// tree: "env/prod/conf/a.json" reads the reference "refs/tags/luenv/prod", follows its tag to the
// tree and leaves "conf/a.json". "env/prod/" leaves an empty path, and "env/prod" without the
// second slash throws.
void ResolveGitTree(GitTree& tree, GitRepository& repository, std::string& path) {
  repository.open(ReleaseRepositoryPath());
  if (!path.starts_with("env/") && !path.starts_with("tag/") && !path.starts_with("commit/"))
    throw lu::exception("Invalid filename: only 'env/', 'tag/' and 'commit/' supported for now.");
  const size_t kindEnd = path.find('/');
  const std::string kind = path.substr(0, kindEnd);
  const std::string rest = path.substr(kindEnd + 1);
  const size_t idEnd = rest.find('/');
  if (idEnd == std::string::npos) throw lu::exception("Invalid filename: no env/tag specified.");
  const std::string id = rest.substr(0, idEnd);
  if (id.empty()) throw lu::exception("Empty env/tag.");
  path = rest.substr(idEnd + 1);
  git_oid treeId;
  if (kind == "commit") {
    GitCommit commit;
    commit.lookup(repository, ParseGitOid(id));
    treeId = *git_tree_id(commit.tree().ptr());
  } else {
    git_oid tagId;
    if (kind == "env") {
      GitReference reference;
      reference.lookup(repository, "refs/tags/luenv/" + id);
      const git_oid* target = git_reference_target(reference.ptr());
      // A symbolic reference has no direct target; releases never write one.
      if (!target) throw GitError("Error: Git: The reference of environment " + id + " is symbolic.");
      tagId = *target;
    } else {
      tagId = ParseGitOid(id);
    }
    // The tag has to point straight at a tree; with one that points at a commit the look-up below
    // throws.
    treeId = *git_tag_target_id(GitTag::lookup(repository, tagId).ptr());
  }
  tree.lookup(repository, treeId);
}

std::unique_ptr<TStringStream> OpenGitPathStream(const std::string& releasePath) {
  // Declared first so that it is destroyed last, after the objects that were read from it.
  GitRepository repository;
  GitTree tree;
  std::string path = releasePath;
  ResolveGitTree(tree, repository, path);
  if (!IsValidServerDataPath(path)) throw lu::exception("Invalid filename.");
  GitTreeEntry entry;
  ThrowOnError(git_tree_entry_bypath(entry.slot(), tree.ptr(), path.c_str()));
  GitBlob blob;
  // A path that names a folder passes the step before and fails here, as its id is not that of a
  // blob.
  blob.lookup(repository, *git_tree_entry_id(entry.ptr()));
  // The bytes belong to the blob, which ends with this function, so the stream gets a copy; the
  // explicit size keeps zero bytes inside the file.
  std::string bytes(static_cast<const char*>(git_blob_rawcontent(blob.ptr())),
                    static_cast<size_t>(git_blob_rawsize(blob.ptr())));
  return std::make_unique<TStringStream>(std::move(bytes));
}

std::vector<std::string> ListGitTreeFiles(const std::string& releasePath) {
  GitRepository repository;
  GitTree tree;
  std::string path = releasePath;
  ResolveGitTree(tree, repository, path);
  if (!path.empty()) throw lu::exception("Only root suported currently.");
  GitIndex index = GitIndex::create();
  // Reading the tree into an index in memory flattens its folders, so the entries carry full paths
  // and no recursion is needed here.
  index.read_tree(tree);
  std::vector<std::string> files;
  for (const git_index_entry* entry : index.entries()) files.emplace_back(entry->path);
  return files;
}

// Reports an absence as "<notfound>" where ResolveGitTree throws: a missing repository folder, a
// missing reference and a symbolic one. The folder is tested first because opening a missing
// repository would throw.
std::string LookupEnvironmentTagId(const std::string& environment) {
  const std::string path = ReleaseRepositoryPath();
  if (!DirectoryExists(path)) return "<notfound>";
  GitRepository repository;
  repository.open(path);
  GitReference reference;
  {
    GitResult found = reference.lookup(repository, "refs/tags/luenv/" + environment);
    if (found.ignore(GIT_ENOTFOUND)) return "<notfound>";
  }  // any other failure throws here
  const git_oid* target = git_reference_target(reference.ptr());
  return target ? GitOidToString(*target) : "<notfound>";
}

}  // namespace DudizezAzevoz

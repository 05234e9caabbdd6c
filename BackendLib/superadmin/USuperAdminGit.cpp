// The console's commit references, history, unified differences, workspace status tree and the revert
// of single application differences.

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UFileStreams.h"
#include "application/document/UWorkspaceApplications.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UApplicationMerge.h"
#include "merge/UMergeConflict.h"
#include "service/UGitWorkdirWalk.h"
#include "storage/document/UBXMLContainer.h"
#include "superadmin/UServerFileEdit.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceGit.h"
#include "uid/UUIDDrawRecord.h"

#include <git2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace DudizezAzevoz {
namespace {

constexpr const char* HistoryDateFormat = "ddd dd mmm yyyy, hh:nn";
constexpr int64_t ConflictDisplayLimit = 10000;
const std::string TreeRootText = "-1";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string CheckedWorkspace(const std::string& name) {
  if (!IsValidWorkspaceName(name)) throw lu::exception("Invalid workspace: " + name);
  return name;
}

// The workspace a "HEAD:" or "WORKSPACE:" text names, checked; empty for any other text. The name comes
// from the request and becomes part of a folder path and a reference name, so it is refused before
// either is made. The empty name has no branch; it is not looked up, since "refs/heads/" alone is no
// reference name that git would look for.
std::string ReferencedWorkspace(const std::string& text) {
  for (const char* prefix : {"HEAD:", "WORKSPACE:"}) {
    if (!StartsWith(text, prefix)) continue;
    const std::string name = text.substr(std::strlen(prefix));
    if (name.empty()) throw lu::exception("No local reference for workspace.");
    return CheckedWorkspace(name);
  }
  return std::string();
}

bool IsZeroOid(const git_oid& oid) { return git_oid_is_zero(&oid) != 0; }

// Seconds since 1970 in UTC, as the server's local wall-clock time.
TDateTime LocalTime(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  return EncodeDateTime(static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                        static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_hour),
                        static_cast<uint16_t>(local.tm_min), static_cast<uint16_t>(local.tm_sec), 0);
}

std::string HistoryDate(TDateTime time) { return FormatDateTime(time, HistoryDateFormat, "en"); }

GitCommit LookupCommit(const GitRepository& repository, const git_oid& oid) {
  GitCommit commit;
  GitResult found = commit.lookup(repository, oid);
  return commit;
}

using TIndexEntries = std::map<std::string, git_oid>;

// Remembered by tree id: the head's tree and an unchanged working folder's are the same each time.
// A path of either tree with its blob on either side (none where it is not there).
struct TPathBlobs {
  const std::string* Path;
  const git_oid* Base;
  const git_oid* Current;
};

// The paths of both trees in order, in one pass over the two sorted maps.
std::vector<TPathBlobs> MergedPaths(const TIndexEntries& base, const TIndexEntries& current) {
  std::vector<TPathBlobs> paths;
  paths.reserve(base.size() + current.size());
  for (auto b = base.begin(), c = current.begin(); b != base.end() || c != current.end();) {
    if (c == current.end() || (b != base.end() && b->first < c->first)) {
      paths.push_back({&b->first, &b->second, nullptr});
      ++b;
    } else if (b == base.end() || c->first < b->first) {
      paths.push_back({&c->first, nullptr, &c->second});
      ++c;
    } else {
      paths.push_back({&b->first, &b->second, &c->second});
      ++b;
      ++c;
    }
  }
  return paths;
}

// The paths that either tree holds as too large (a placeholder "path:2"), without the ":2".
std::set<std::string> TooLargeFiles(const std::vector<TPathBlobs>& paths) {
  std::set<std::string> files;
  for (const TPathBlobs& listed : paths) {
    const std::string& path = *listed.Path;
    if (path.size() > 2 && path.compare(path.size() - 2, 2, ":2") == 0) files.insert(path.substr(0, path.size() - 2));
  }
  return files;
}

std::shared_ptr<const TIndexEntries> TreeEntries(const GitRepository& repository, const std::string& commitId) {
  static TObjectFacts<std::shared_ptr<const TIndexEntries>, 4> known;
  const GitCommit commit = LookupCommit(repository, ParseGitOid(commitId));
  const GitTree tree = commit.tree();
  return known.Get(*git_tree_id(tree.ptr()), [&] {
    GitIndex index = GitIndex::create();
    index.read_tree(tree);
    auto entries = std::make_shared<TIndexEntries>();
    for (const git_index_entry* entry : index.entries()) {
      if (GIT_INDEX_ENTRY_STAGE(entry) == 0) entries->emplace(entry->path, entry->id);
    }
    return std::shared_ptr<const TIndexEntries>(std::move(entries));
  });
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LastElement(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LowerExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return "." + ext;
}

// The node of a folder, its path ending in "/".
TJSONObject FolderNode(const std::string& folder, bool opened) {
  const std::string parent = FolderOf(folder.substr(0, folder.size() - 1));
  TJSONObject node;
  node.Add("nodeid", "./" + folder);
  node.Add("name", LastElement(folder.substr(0, folder.size() - 1)));
  node.Add("opened", opened);
  node.Add("basepath", parent);
  node.Add("parentid", parent.empty() ? TreeRootText : "./" + parent);
  node.Add("type", "dir");
  return node;
}

std::string BlobDescription(const GitRepository& repository, const git_oid* blob) {
  if (!blob) return std::string();
  return GitOidToString(*blob) + ": " + std::to_string(BlobSize(repository, *blob)) + " bytes";
}

// Whether an application file's blob holds stored conflicts, or why it cannot be read.
struct TStoredConflicts {
  bool HasConflict = false;
  std::string Error;
};

// "hasconflict" of an application file in the plain form: whether it holds stored conflicts.
void AddStoredConflicts(TJSONObject& node, const GitRepository& repository, const git_oid& blob) {
  static TObjectFacts<TStoredConflicts, 10000> known;
  const TStoredConflicts stored = known.Get(blob, [&] {
    TStoredConflicts read;
    const std::string bytes = ReadBlobText(repository, blob);
    try {
      TStringStream stream(bytes);
      const TBXMLDocumentPtr document = ReadBXMLContainer(stream, "");
      const TBXMLNodePtr root = document->DocumentElement();
      read.HasConflict = root != nullptr && root->FindChild("Conflicts") != nullptr;
    } catch (const std::exception& e) {
      read.HasConflict = true;
      read.Error = std::string("Invalid application: ") + e.what();
    }
    return read;
  });
  node.Add("hasconflict", stored.HasConflict);
  if (!stored.Error.empty()) node.Add("error", stored.Error);
}

std::string FileBlobId(const std::string& path) {
  git_oid oid;
  GitResult hashed(git_odb_hashfile(&oid, path.c_str(), GIT_OBJECT_BLOB));
  if (hashed.code() < 0) {
    (void)hashed.ignore(hashed.code());
    return std::string();
  }
  return GitOidToString(oid);
}

// The folders below the workspace's root as a walk that follows links names them, relative, "/" after
// each; ".git" and ".lu" at the top and all below them left out.
std::set<std::string> FoldersOnDisk(const std::string& root) {
  namespace fs = std::filesystem;
  std::set<std::string> folders;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_directory(error)) continue;
    const std::string relative = fs::relative(it->path(), root, error).generic_string() + "/";
    if (relative == ".git/" || relative == ".lu/") {
      it.disable_recursion_pending();
      continue;
    }
    folders.insert(relative);
  }
  return folders;
}

// The folders a commit's walk found (".git" left out already), those of ".lu" at the top left out.
std::set<std::string> FoldersOutsideLu(const std::vector<std::string>& walked) {
  std::set<std::string> folders;
  for (const std::string& folder : walked) {
    if (folder.compare(0, 4, ".lu/") != 0) folders.insert(folder);
  }
  return folders;
}

// --- Application comparisons of a difference listing ---

using TDiffBases = std::unordered_map<std::string, std::shared_ptr<TDiffBase>>;

// An application file of a difference listing: its path, its blobs (no base for a file the base
// lacks), whether they differ, and the difference mode.
struct TListedApplication {
  const std::string& Path;
  const git_oid* Base;
  const git_oid& Current;
  bool Changed;
  bool Internal;
};

// The differences of a tree, root first, then in pre-order: the order the draw places are kept in.
template <class Visit>
void ForEachDifference(TMergeConflict& conflict, const Visit& visit) {
  visit(conflict);
  for (const std::unique_ptr<TMergeConflict>& child : conflict.ChildConflicts) ForEachDifference(*child, visit);
}

// The place among the draws at which each difference took its identifier; false when one did not take
// it there.
bool FindDrawPlaces(TMergeConflict& root, const std::vector<TUID>& drawn, std::vector<uint32_t>& places) {
  std::unordered_map<TUID, uint32_t> at;
  at.reserve(drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) at.emplace(drawn[i], static_cast<uint32_t>(i));
  bool all = true;
  ForEachDifference(root, [&](TMergeConflict& conflict) {
    const auto found = at.find(conflict.FUID);
    if (found == at.end())
      all = false;
    else
      places.push_back(found->second);
  });
  return all;
}

// A new comparison of the file's two versions. The base version comes from the last listing where it
// was kept; the identifiers that the current version's read and the comparison draw are recorded, those
// of a base read here are not (a listing that finds the base kept does not read it).
TKeptDifference CompareApplicationVersions(TCore* core, const GitRepository& repository,
                                           const TListedApplication& listed, const TDiffBases& bases,
                                           TDiffBases& usedBases, std::vector<TUID>& drawn) {
  TKeptDifference kept;
  const TUIDDrawRecord record;
  const std::string currentText = ReadBlobText(repository, listed.Current);
  kept.Application = ReadApplicationBytes(core, currentText);
  kept.HasConflicts = ApplicationHasConflicts(*kept.Application);
  std::shared_ptr<TDiffBase> older;
  if (listed.Base) {
    kept.BaseBlobId = GitOidToString(*listed.Base);
    const auto known = bases.find(kept.BaseBlobId);
    if (known != bases.end()) {
      older = known->second;
    } else {
      const TUIDDrawRecord::TPause pause;
      older = PrepareDiffBase(ReadApplicationBytes(core, ReadBlobText(repository, *listed.Base)));
    }
    usedBases.emplace(kept.BaseBlobId, older);
  } else {
    older = PrepareDiffBase(NewEmptyApplication(core));
  }
  kept.Differences = DiffApplicationVersions(*older, *kept.Application, listed.Internal);
  if (listed.Changed && kept.Differences->ChildConflicts.empty())
    InternalDifference(*kept.Differences, ReadBlobText(repository, *listed.Base), currentText);
  kept.FilePath = listed.Path;
  kept.BlobId = GitOidToString(listed.Current);
  kept.Internal = listed.Internal;
  drawn = record.Drawn();
  kept.IdDraws = drawn.size();
  kept.Reusable = FindDrawPlaces(*kept.Differences, drawn, kept.DifferenceDraws);
  return kept;
}

// The last listing's comparison of the same path, blobs and mode, taken out of it with fresh
// identifiers: as many drawn as a new comparison draws, each difference given the one drawn at its own
// place, so that neither the reply nor the generator tells it from a new one. False, with the last
// listing's other comparison of the path released, when there is none or a new comparison would read
// its base version (no longer kept).
bool TakeKeptComparison(std::vector<TKeptDifference>& last, const TListedApplication& listed,
                        const TDiffBases& bases, TDiffBases& usedBases, TKeptDifference& taken) {
  const std::string current = GitOidToString(listed.Current);
  const std::string base = listed.Base ? GitOidToString(*listed.Base) : std::string();
  for (TKeptDifference& kept : last) {
    if (!kept.Differences || kept.FilePath != listed.Path) continue;
    const auto known = listed.Base ? bases.find(base) : bases.end();
    if (!kept.Reusable || kept.BlobId != current || kept.BaseBlobId != base || kept.Internal != listed.Internal ||
        (listed.Base && known == bases.end())) {
      kept.Differences.reset();
      kept.Application.reset();
      return false;
    }
    if (listed.Base) usedBases.emplace(base, known->second);
    std::vector<TUID> drawn(kept.IdDraws);
    for (TUID& uid : drawn) uid = TUID::CreateUnique();
    size_t next = 0;
    ForEachDifference(*kept.Differences,
                      [&](TMergeConflict& conflict) { conflict.FUID = drawn[kept.DifferenceDraws[next++]]; });
    taken = std::move(kept);
    return true;
  }
  return false;
}

// Whether the text names an identifier that the comparison drew for something other than its
// differences (an item of the new empty application a file the base lacks is compared with): a kept
// comparison could not draw it anew.
bool NamesOtherDraws(std::initializer_list<std::string_view> texts, const std::vector<TUID>& drawn,
                     TMergeConflict& root) {
  std::unordered_set<TUID> others(drawn.begin(), drawn.end());
  ForEachDifference(root, [&](TMergeConflict& conflict) { others.erase(conflict.FUID); });
  if (others.empty()) return false;
  for (const std::string_view text : texts) {
    size_t run = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
        ++run;
        continue;
      }
      TUID uid;
      if (run == 32 && TUID::TryFromString(text.substr(i - run, run), uid) && others.count(uid) != 0) return true;
      run = 0;
    }
  }
  return false;
}

// The file's differences before its node, and the node's own fields. A comparison is not handed out
// again when its writing drew identifiers (a kept one, written again, might not) or named any it drew
// besides its differences' own.
void WriteApplicationDifferences(TJSONArray& output, TJSONObject& node, TKeptDifference& kept,
                                 const std::vector<TUID>& drawn) {
  const TUIDDrawRecord record;
  const size_t start = output.Buffer.size();
  TApplicationMergeConflict& tree = *kept.Differences;
  if (tree.CountConflicts() >= ConflictDisplayLimit) {
    TJSONObject details;
    details.Add("base", "There are too many differences to display.");
    details.Add("mine", "");
    details.Add("textbaseddiff", true);
    details.Add("customname", kept.FilePath);
    node.AddObject("details", details);
  } else {
    for (const auto& child : tree.ChildConflicts) child->WriteJSONList(output, "./" + kept.FilePath);
  }
  node.Add("itemid", tree.FUID.ToString());
  if (!record.Drawn().empty() ||
      NamesOtherDraws({std::string_view(output.Buffer).substr(start), node.Buffer}, drawn, tree))
    kept.Reusable = false;
}

// One application file of a difference listing: its differences written, then its node's fields; the
// comparison, the last listing's or a new one, is returned to be kept.
TKeptDifference ListApplicationDifferences(TCore* core, const GitRepository& repository,
                                           const TListedApplication& listed, std::vector<TKeptDifference>& last,
                                           const TDiffBases& bases, TDiffBases& usedBases, TJSONArray& output,
                                           TJSONObject& node) {
  TKeptDifference kept;
  // A kept comparison was checked when it was made.
  std::vector<TUID> drawn;
  if (!TakeKeptComparison(last, listed, bases, usedBases, kept))
    kept = CompareApplicationVersions(core, repository, listed, bases, usedBases, drawn);
  node.Add("hasconflict", kept.HasConflicts);
  WriteApplicationDifferences(output, node, kept, drawn);
  return kept;
}

}  // namespace

// --- Commit references ---

GitCommit TSuperAdminBase::ResolveCommitSpec(const GitRepository& repository, const std::string& text) {
  if (StartsWith(text, "HEAD:")) {
    return LookupCommit(repository, WorkspaceHeadId(repository, ReferencedWorkspace(text)));
  }
  if (StartsWith(text, "WORKSPACE:")) {
    const git_oid parent = WorkspaceHeadId(repository, ReferencedWorkspace(text));
    GitCommit commit;
    commit.create_from_workdir(repository, parent, ProgramSignature(), "temp commit", WorkdirFilter(false), true);
    return commit;
  }
  if (text == "EMPTY:") {
    // Written to the repository itself, past any object store in memory, so that its id stays valid.
    GitRepository plain;
    OpenWorkspaceRepository(FCore->CoreGit(), plain, "", 0);
    GitCommit empty;
    empty.create(plain, "", ProgramSignature(), "empty diff commit", EmptyTree(plain), {});
    return LookupCommit(repository, *git_commit_id(empty.ptr()));
  }
  return LookupCommit(repository, ParseGitOid(text));
}

std::string TSuperAdmin::ResolveListingCommitId(const GitRepository& shared, const std::string& text) {
  if (text.find(':') != std::string::npos) {
    const std::string workspace = ReferencedWorkspace(text);
    if (workspace.empty()) return GitOidToString(*git_commit_id(ResolveCommitSpec(shared, text).ptr()));
    GitRepository repository;
    OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 0);
    ShareObjectStore(shared, repository);
    return GitOidToString(*git_commit_id(ResolveCommitSpec(repository, text).ptr()));
  }
  const git_oid oid = ParseGitOid(text);
  if (IsZeroOid(oid)) return ResolveListingCommitId(shared, "EMPTY:");
  return GitOidToString(oid);
}

std::string TSuperAdmin::ResolveCommitId(const std::string& text) {
  GitRepository shared;
  OpenWorkspaceRepository(FCore->CoreGit(), shared, "", 0);
  return ResolveListingCommitId(shared, text);
}

GitSignature TSuperAdminBase::CommitAuthorSignature() const {
  const TUserSession& session = FCore->UserSession;
  const std::string author =
      session.SuperAdminDisplayName.empty() ? session.SuperAdminUserName : session.SuperAdminDisplayName;
  LU_ASSERT_MSG(!author.empty(), "Commit must have at least an author name");
  GitSignature signature;
  signature.now(author, session.SuperAdminUserName);
  return signature;
}

// --- History ---

TJSONArray TSuperAdmin::GetCommitHistory(const std::string& workspace) {
  // The empty name has no branch; "refs/heads/" alone is no reference name git would look for.
  if (workspace.empty()) throw lu::exception("No local reference for workspace.");
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 0);
  const git_oid head = WorkspaceHeadId(repository, workspace);
  TJSONArray history;
  TJSONObject local;
  local.Add("nodeid", "WORKSPACE:" + workspace);
  local.Add("baseid", GitOidToString(head));
  local.Add("datetime", HistoryDate(Now()));
  local.Add("author", "");
  local.Add("message", "<local modifications>");
  local.Add("localmodifications", true);
  local.Add("parentid", TreeRootText);
  history.AddObject(local);

  const TGitGenerationNumbers revisions = ComputeGenerationNumbers(repository, head, GitUseSvnRevisions);
  git_oid current = head;
  while (!IsZeroOid(current)) {
    const GitCommit commit = LookupCommit(repository, current);
    const unsigned int parents = git_commit_parentcount(commit.ptr());
    if (parents > 1) throw lu::exception("TODO: handle merges.");
    git_oid parent;
    std::memset(&parent, 0, sizeof parent);
    if (parents == 1) parent = *git_commit_parent_id(commit.ptr(), 0);
    const git_signature* author = git_commit_author(commit.ptr());
    const std::string name = author->name ? author->name : "";
    const std::string email = author->email ? author->email : "";
    const auto revision = revisions.find(current);
    TJSONObject entry;
    entry.Add("nodeid", GitOidToString(current));
    entry.Add("baseid", GitOidToString(parent));
    entry.Add("datetime", HistoryDate(LocalTime(git_commit_time(commit.ptr()))));
    entry.Add("author", name == email ? name : name + " <" + email + ">");
    const char* message = git_commit_message_raw(commit.ptr());
    entry.Add("message", message ? message : "");
    entry.Add("parentid", TreeRootText);
    entry.Add("localmodifications", false);
    entry.Add("revision", static_cast<int64_t>(revision == revisions.end() ? 0 : revision->second));
    history.AddObject(entry);
    current = parent;
  }
  return history;
}

// --- Status tree ---

void TSuperAdmin::WriteWorkspaceStatusTree(TJSONArray& output, const std::string& workspace, const std::string& baseId,
                                           const std::string& currentId, int32_t flags, const std::string& workdir) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  WriteWorkspaceStatusTree(repository, output, workspace, baseId, currentId, flags, workdir);
}

void TSuperAdmin::WriteWorkspaceStatusTree(const GitRepository& repository, TJSONArray& output,
                                           const std::string& workspace, const std::string& baseId,
                                           const std::string& currentId, int32_t flags, const std::string& workdir,
                                           const std::vector<std::string>* walkedFolders) {
  const std::shared_ptr<const TIndexEntries> baseEntries = TreeEntries(repository, baseId);
  const std::shared_ptr<const TIndexEntries> currentEntries = TreeEntries(repository, currentId);
  const TIndexEntries& base = *baseEntries;
  const TIndexEntries& current = *currentEntries;
  const bool differences = (flags & 4) != 0;
  // The last listing's comparisons, each handed out again while it compared the same two blobs.
  std::vector<TKeptDifference> lastDifferences;
  if (differences) {
    lastDifferences = std::move(FKeptDifferences);
    FKeptDifferences.clear();
  }

  std::set<std::string> writtenFolders;
  // The base versions this listing compares against, kept for the next one in place of the last's.
  TDiffBases usedBases;

  const std::vector<TPathBlobs> paths = MergedPaths(base, current);
  const std::set<std::string> tooLargeFiles = TooLargeFiles(paths);
  for (const TPathBlobs& listed : paths) {
    const std::string& indexPath = *listed.Path;
    if (IsIgnoredWorkspaceFile(indexPath)) continue;
    const git_oid* baseBlob = listed.Base;
    const git_oid* currentBlob = listed.Current;
    std::string status = !baseBlob                              ? "Added"
                         : !currentBlob                         ? "Deleted"
                         : git_oid_equal(baseBlob, currentBlob) ? "Unchanged"
                                                                : "Changed";
    std::string path = indexPath;
    const bool tooLarge = path.size() > 2 && path.compare(path.size() - 2, 2, ":2") == 0;
    if (tooLarge) {
      path.resize(path.size() - 2);
      status.clear();
    } else if (tooLargeFiles.count(path) != 0) {
      continue;
    }
    if ((flags & 2) != 0 && status == "Unchanged") continue;
    const bool inLu = IsInLuFolder(path);
    if (!differences && inLu) continue;

    const std::string folder = inLu ? std::string() : FolderOf(path);
    const std::string name = LastElement(path);
    const std::string ext = LowerExtension(name);
    const bool application = !tooLarge && currentBlob != nullptr && ext == ".lup";
    TJSONObject node;
    node.Add("nodeid", "./" + path);
    node.Add("parentid", folder.empty() ? TreeRootText : "./" + folder);
    node.Add("name", name);
    node.Add("status", status);
    node.Add("statusdate", status == "Changed" && !workdir.empty()
                               ? "Changed: " + FormatDateTime(FileAge(workdir + path), HistoryDateFormat, "en")
                               : status);
    node.Add("basepath", FolderOf(path));
    node.Add("ext", ext);
    if (tooLarge) {
      node.Add("type", "file");
      node.Add("hasconflict", true);
      node.Add("error", "File too large");
    } else if (application && differences) {
      node.Add("type", "project");
      const TListedApplication versions{path, baseBlob, *currentBlob, status == "Changed", (flags & 8) != 0};
      TKeptDifference kept =
          ListApplicationDifferences(FCore, repository, versions, lastDifferences, FDiffBases, usedBases, output, node);
      FKeptDifferences.push_back(std::move(kept));
    } else if (application) {
      node.Add("type", "project");
      AddStoredConflicts(node, repository, *currentBlob);
    } else {
      node.Add("type", "file");
      const int64_t currentSize = currentBlob ? BlobSize(repository, *currentBlob) : 0;
      const int64_t baseSize = !baseBlob ? 0 : status == "Unchanged" ? currentSize : BlobSize(repository, *baseBlob);
      const bool fileTooLarge = currentSize >= EditFileSizeLimit || baseSize >= EditFileSizeLimit;
      const bool editable = IsTextFileExtension(ext);
      TJSONObject details;
      details.Add("customname", path);
      details.Add("filesize", currentSize);
      details.Add("filetoolarge", fileTooLarge);
      details.Add("editablefile", editable);
      if (differences) {
        if (!editable || fileTooLarge) {
          details.Add("base", BlobDescription(repository, baseBlob));
          details.Add("mine", BlobDescription(repository, currentBlob));
        } else {
          details.Add("base", baseBlob ? ReadBlobText(repository, *baseBlob) : std::string());
          details.Add("mine", currentBlob ? ReadBlobText(repository, *currentBlob) : std::string());
        }
        details.Add("textbaseddiff", true);
      }
      node.AddObject("details", details);
    }
    output.AddObject(node);

    for (std::string d = folder; !d.empty() && writtenFolders.count(d) == 0; d = FolderOf(d.substr(0, d.size() - 1))) {
      writtenFolders.insert(d);
      output.AddObject(
          FolderNode(d, FCore->GetWorkspaceStorageValue("collapsedstate", workspace + "./" + d, false) == "Open"));
    }
  }

  if (differences) FDiffBases = std::move(usedBases);

  if ((flags & 1) != 0) {
    const std::string root = FCore->GetWorkspaceDirectory(workspace, 0);
    const bool walked =
        walkedFolders != nullptr && IncludeTrailingPathDelimiter(root) == IncludeTrailingPathDelimiter(workdir);
    for (const std::string& d : walked ? FoldersOutsideLu(*walkedFolders) : FoldersOnDisk(root)) {
      if (writtenFolders.count(d) == 0) output.AddObject(FolderNode(d, true));
    }
  }
}

void TSuperAdmin::WriteWorkspaceFileTree(TJSONArray& output, const std::string& workspace) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 0);
  KeepNewObjectsInMemory(repository);
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  // The commit's walk of the working folder found its folders too: they are not walked again.
  const uint64_t walks = WorkdirWalks();
  const GitCommit now = ResolveCommitSpec(repository, "WORKSPACE:" + workspace);
  std::vector<std::string> walked;
  const bool folders = TakeWalkedFolders(repository.workdir(), walks, walked);
  WriteWorkspaceStatusTree(repository, output, workspace, GitOidToString(*git_commit_id(head.ptr())),
                           GitOidToString(*git_commit_id(now.ptr())), 1, repository.workdir(),
                           folders ? &walked : nullptr);
}

TJSONArray TSuperAdmin::GetCommitDifferences(const std::string& baseReference, const std::string& currentReference,
                                             int32_t flags) {
  // The working folder's commit goes to memory: a listing must not grow the shared repository.
  GitRepository shared;
  OpenWorkspaceRepository(FCore->CoreGit(), shared, "", 0);
  KeepNewObjectsInMemory(shared);
  const std::string currentId = ResolveListingCommitId(shared, currentReference);
  const std::string baseId = ResolveListingCommitId(shared, baseReference);
  TJSONArray tree;
  WriteWorkspaceStatusTree(shared, tree, "", baseId, currentId, flags | 6, "");
  for (TKeptDifference& kept : FKeptDifferences) {
    kept.BaseReference = baseReference;
    kept.CurrentReference = currentReference;
  }
  return tree;
}

// --- Tasks ---

TWebResponse TSuperAdmin::TaskGetCommitHistory(const TStringMap& params, TRequestUpdateSet*) {
  TJSONObject reply;
  TJSONArray history = GetCommitHistory(RequestParameter(params, "workspace"));
  reply.AddArray("commits", history);
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskGetPreCommitInfo(const TStringMap& params, TRequestUpdateSet*) {
  const std::string workspace = RequestParameter(params, "workspace");
  TJSONArray history = GetCommitHistory(workspace);
  const WorkspaceRemote remote = ReadWorkspaceRemote(FCore->CoreGit(), workspace);
  TJSONObject reply;
  reply.Add("branch", remote.branch);
  reply.Add("repository", remote.remote);
  reply.AddArray("history", history);
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskGetUnifiedDiffs(const TStringMap& params, TRequestUpdateSet*) {
  const TStringMap base = ParseQueryParameters(RequestParameter(params, "basetexts"));
  const TStringMap mine = ParseQueryParameters(RequestParameter(params, "minetexts"));
  const std::string contextText = RequestParameter(params, "context");
  const int32_t context = contextText.empty() ? -1 : StrToInt32(contextText);
  TJSONObject texts;
  for (const auto& [key, patch] : MakeUnifiedDiffs(base, mine, context)) texts.Add(key, patch);
  TJSONObject reply;
  reply.AddObject("difftexts", texts);
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskGetCommitDifferences(const TStringMap& params, TRequestUpdateSet*) {
  TJSONArray tree = GetCommitDifferences(RequestParameter(params, "base"), RequestParameter(params, "curr"),
                                         RequestParameter(params, "internal") == "1" ? 8 : 0);
  TJSONObject reply;
  reply.AddArray("differences", tree);
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskResolveBase(const TStringMap& params, TRequestUpdateSet* updates) {
  const std::string workspace = RequestParameter(params, "workspace");
  const std::vector<TStringMap> items = ParseJSONArrayOfStringMaps(RequestParameter(params, "items"));
  std::vector<std::string> nodeIds;
  // Taken once a difference is found: the lookup checks the name and refuses a workspace needing recovery.
  std::string folder;
  const auto workspaceFolder = [&]() -> const std::string& {
    if (folder.empty()) folder = FCore->GetWorkspaceDirectory(workspace, 1);
    return folder;
  };
  for (const TStringMap& item : items) {
    const auto type = item.find("type");
    if (type != item.end() && (type->second == "file" || type->second == "project")) {
      const auto nodeId = item.find("nodeid");
      nodeIds.push_back(nodeId == item.end() ? std::string() : nodeId->second);
      updates->Include(ruReloadApplication);
      continue;
    }
    const auto itemId = item.find("itemid");
    const TUID uid = TUID::FromString(itemId == item.end() ? std::string() : itemId->second);
    bool found = false;
    for (TKeptDifference& kept : FKeptDifferences) {
      TMergeConflict* conflict = kept.Differences->FindConflict(uid);
      if (!conflict) continue;
      const std::string& root = workspaceFolder();
      // Only a listing of this workspace's head against its folder, for a file unchanged since: another
      // workspace's application, or a stale copy of this one, would overwrite the file and lose its work.
      if (kept.BaseReference != "HEAD:" + workspace || kept.CurrentReference != "WORKSPACE:" + workspace) continue;
      if (found) throw lu::exception("Multiple differences found?");
      if (FileBlobId(root + kept.FilePath) != kept.BlobId) continue;
      found = true;
      kept.Differences->ResolveAndRemove(*conflict, mroBase);
      // Resolved, it is no longer the comparison of its blobs.
      kept.Reusable = false;
      updates->Include(ruSettings);
      updates->Include(ruReloadApplication);
      TSaveFileStream stream(root + kept.FilePath);
      WritePlainApplication(*kept.Application, stream);
      stream.Commit();
    }
    if (!found) throw lu::exception("Difference not found.");
  }
  if (!nodeIds.empty()) RevertWorkspaceItems(workspace, nodeIds);
  TJSONObject reply;
  TJSONArray tree = GetCommitDifferences("HEAD:" + workspace, "WORKSPACE:" + workspace, 0);
  reply.AddArray("differences", tree);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz

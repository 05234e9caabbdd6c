// Releases that come from elsewhere (a remote's release tag or a downloaded release archive), what
// the console reads of remotes (their list, branches and release tags), and a workspace's base
// release.

#include "SysUtils.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/UZipPocoDecompress.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UApplicationReleases.h"
#include "superadmin/ULocalReleaseCatalogue.h"
#include "superadmin/UReleaseCreation.h"
#include "superadmin/USuperAdmin.h"

#include <git2.h>
#include <git2/sys/repository.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

const char* const MetadataEntry = ".git/lu/tag-metadata.txt";

// The work is done by the destructor: the result is destroyed at the end of the body and throws
// there if the code is an error.
void ThrowOnError(int code) { GitResult result(code); }

std::vector<std::string> SplitAll(const std::string& text, char separator) {
  // Starts with one empty part, so the result has one part more than there are separators and
  // parts[0] exists for any input: "" gives one empty part, "a::b" gives "a", "" and "b".
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

void TSuperAdminBase::ImportReleaseFromRemote(const std::string& remoteName, const std::string& release) {
  // The branch ends at the first slash: "app-2.1/v2.1.0" gives "app-2.1". GetReleaseMetadata then
  // checks that the tag's own name starts with "lu/" and this branch.
  const size_t slash = release.find('/');
  if (slash == std::string::npos) throw lu::exception("Invalid release.");
  const std::string branch = release.substr(0, slash);
  const TStringMap settings = GetRemoteSettings(remoteName);
  if (settings.empty()) throw lu::exception("Unknown remote.");
  const std::string reference = "refs/tags/lu/" + release;
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  GitRemote remote(repository, settings);
  remote.connect(GitRemoteCallbacks());
  // The id has to come from the remote's advertisement, as the download leaves no local reference
  // to ask afterwards. For an annotated tag it is the tag object itself, which the lookup below
  // expects.
  const git_oid advertised = remote.find_head(reference);
  // Only the objects: no local reference is made or moved.
  { GitResult downloaded = remote.download({reference}, nullptr); }
  const GitTag tag = GitTag::lookup(repository, advertised);
  CreateLocalRelease("Import application release", GetReleaseMetadata(remoteName, branch, tag), "");
}

void TSuperAdminBase::ImportReleaseFromDisk(TStream& archive) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  // A new index starts empty, so the tree written from it holds the archive's files and nothing of
  // a workspace. It is attached to the repository so that contents added from memory have an
  // object store to go to.
  GitIndex index = GitIndex::create();
  ThrowOnError(git_repository_set_index(repository.ptr(), index.ptr()));
  std::string metadata;
  // The callback runs for the entries while this object is constructed, so the metadata is known
  // right after it. That entry is kept out of the index: it describes the tree, and including it
  // would change the tree's id.
  const Decompress entries(archive, [&](const std::string& name, TStream* stream) {
    std::string content = StreamToString(*stream);
    if (name == MetadataEntry)
      metadata = std::move(content);
    else
      index.add_file(name, content);
  });
  if (metadata.empty()) throw lu::exception("Error importing release: no metadata.");
  git_oid tree;
  ThrowOnError(git_index_write_tree_to(&tree, index.ptr(), repository.ptr()));
  // The id of the tree built here must equal "tree_oid" in the metadata. A changed, added or
  // missing file gives another id, and CreateLocalRelease refuses the archive.
  CreateLocalRelease("Upload application release", metadata, GitOidToString(tree));
}

std::optional<std::pair<std::string, std::string>> TSuperAdminBase::GetBaseApplicationRelease(
    const std::string& workspace) const {
  const std::string file = GetWorkspaceDirectory(FCore->CoreGit(), workspace, 1) + ".lu/baseapp.txt";
  if (!FileExists(file)) return std::nullopt;
  // The file holds two parts, a release and a node id: "rel:ab12" gives the pair "rel" and "ab12".
  // Any other number of parts counts as no base release, whereas a well-formed entry naming a
  // release that this server lacks is an error.
  const std::vector<std::string> parts = SplitAll(FileToBytes(file), ':');
  if (parts.size() != 2) return std::nullopt;
  if (!LocalReleaseNames().contains(parts[0]))
    throw lu::exception("Base app release '" + parts[0] + "' is not present on the current server.");
  return std::make_pair(parts[0], parts[1]);
}

std::string TSuperAdmin::GetRemoteList() const {
  const std::string file = FCore->DatabasesPath() + "remotes.json";
  if (!FileExists(file)) return "[]";
  rapidjson::Document document;
  ParseJson(document, StripJsonComments(FileToBytes(file)), JsonExpectArray, false);
  std::vector<std::string> urls;
  for (const rapidjson::Value& element : document.GetArray()) {
    // An element is either the address itself or an object with a "url". Anything else becomes an
    // empty text, so the list keeps one entry per element: ["x", {"url": "a"}, 5] gives ["", "a",
    // "x"] after sorting.
    if (element.IsString()) {
      urls.emplace_back(element.GetString(), element.GetStringLength());
    } else {
      const rapidjson::Value* url = element.IsObject() ? JSONFindMember(element, "url") : nullptr;
      urls.push_back(url ? JSONValueToString(*url) : std::string());
    }
  }
  std::sort(urls.begin(), urls.end());
  TJSONArray list;
  for (const std::string& url : urls) list.Add(url);
  return list.GetJSON();
}

TWebResponse TSuperAdmin::GetRemoteBranchList(const std::string& remote) {
  TJSONObject reply;
  reply.Add("branches", ListRemoteReferences(GetRemoteSettings(remote), "refs/heads/"));
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::GetRemoteApplicationReleaseList(const std::string& remote) {
  std::map<std::string, std::vector<std::string>> tagsByBranch;
  for (const std::string& name : ListRemoteReferences(GetRemoteSettings(remote), "refs/tags/lu/")) {
    // A remote lists an annotated tag twice, the second time with "^{}" for the object it points
    // to. Without this line each such release would appear twice.
    if (name.ends_with("^{}")) continue;
    // "app-2.1/v2.1.0" adds the tag "v2.1.0" to the branch "app-2.1".
    const std::vector<std::string> parts = SplitAll(name, '/');
    // A name without a tag part names no release.
    if (parts.size() < 2) continue;
    tagsByBranch[parts[0]].push_back(parts[1]);
  }
  TJSONArray list;
  // The map gives the branches in ascending order. The tags are moved out of it, so it must not be
  // read after this loop.
  for (auto& [branch, tags] : tagsByBranch) {
    TJSONObject entry;
    entry.Add("branch", branch);
    entry.Add("tags", NewestTagsFirst(std::move(tags)));
    list.AddObject(entry);
  }
  TJSONObject reply;
  reply.AddArray("branchtags", list);
  return TWebResponse(std::move(reply));
}

// --- Console tasks ---

TWebResponse TSuperAdmin::TaskGetRemoteList(const TStringMap&, TRequestUpdateSet*) {
  return TWebResponse(GetRemoteList());
}

TWebResponse TSuperAdmin::TaskCheckLocalModifications(const TStringMap& params, TRequestUpdateSet*) {
  TJSONObject reply;
  reply.Add("hasModifications", HasLocalModifications(RequestParameter(params, "wsname")));
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskGetRemoteBranchList(const TStringMap& params, TRequestUpdateSet*) {
  std::string remote = RequestParameter(params, "remote");
  const std::string workspace = RequestParameter(params, "workspace");
  // A remote given by name wins; the workspace's own remote is looked up just when none was given.
  // With neither, the name stays empty and is passed on like that.
  if (remote.empty() && !workspace.empty()) remote = ReadWorkspaceRemote(FCore->CoreGit(), workspace).remote;
  return GetRemoteBranchList(remote);
}

TWebResponse TSuperAdmin::TaskGetRemoteApplicationReleaseList(const TStringMap& params, TRequestUpdateSet*) {
  return GetRemoteApplicationReleaseList(RequestParameter(params, "remote"));
}

TWebResponse TSuperAdmin::TaskGetWorkspaceBaseApp(const TStringMap& params, TRequestUpdateSet*) {
  TJSONObject reply;
  // Without a base release the reply is an empty object, not an error. A base release missing on
  // this server still throws from the call.
  if (const auto base = GetBaseApplicationRelease(RequestParameter(params, "workspace"))) {
    reply.Add("release_name", base->first);
    reply.Add("nodeid", base->second);
  }
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz

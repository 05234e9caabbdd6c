#include "superadmin/ULocalReleaseCatalogue.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "service/UGit.h"
#include "storage/UJsonMarkedFile.h"
#include "superadmin/UApplicationReleases.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceGit.h"

#include <git2.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <exception>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Sets the member to the text: in its place when the object has it, else at the end.
void SetTextMember(rapidjson::Document& document, const char* name, const std::string& text) {
  auto& allocator = document.GetAllocator();
  rapidjson::Value value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
  const auto member = document.FindMember(name);
  if (member != document.MemberEnd())
    member->value = std::move(value);
  else
    document.AddMember(rapidjson::Value(name, allocator), std::move(value), allocator);
}

std::string TextMember(const rapidjson::Value& object, const char* name) {
  const auto member = object.FindMember(name);
  if (member == object.MemberEnd() || !member->value.IsString()) return {};
  return {member->value.GetString(), member->value.GetStringLength()};
}

std::string JoinWithComma(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

GitTag LocalReleaseTag(const GitRepository& repository, const std::string& tagName) {
  GitReference reference;
  { GitResult found = reference.lookup(repository, "refs/tags/" + tagName); }
  const git_oid* target = git_reference_target(reference.ptr());
  if (target == nullptr) throw GitError("Error: Git: reference is symbolic: refs/tags/" + tagName);
  return GitTag::lookup(repository, *target);
}

std::string LocalReleaseBuild(const std::string& releaseId) {
  try {
    return StreamToString(*OpenGitPathStream("tag/" + releaseId + "/.lu/buildver.txt"));
  } catch (const std::exception&) {
    return "<None>";
  }
}

GitCommit CreateReleaseCommit(const GitRepository& repository, const std::string& tagName,
                              const std::vector<const GitCommit*>& parents) {
  const GitTag tag = LocalReleaseTag(repository, tagName);
  GitTree tree;
  tree.lookup(repository, *git_tag_target_id(tag.ptr()));
  GitCommit commit;
  commit.create(repository, "", ProgramSignature(), "", tree, parents);
  return commit;
}

TStringMap TSuperAdminBase::LocalReleaseNames() const {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  TStringMap names;
  for (const std::string& name : GitTag::list_match(repository, LocalReleasePattern))
    names.emplace(ReleaseDisplayNameFromMessage(LocalReleaseTag(repository, name).message()), name);
  return names;
}

std::vector<std::string> TSuperAdminBase::FindLocalRelease(const std::string& tagName) const {
  for (const auto& [display, tag] : LocalReleaseNames())
    if (tag == tagName) return {display, tag};
  return {};
}

bool TSuperAdmin::HasLocalModifications(const std::string& workspace) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 1);
  // The working folder's commit is only compared: its objects need not reach the disk.
  KeepNewObjectsInMemory(repository);
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  const GitCommit work = ResolveCommitSpec(repository, "WORKSPACE:" + workspace);
  return git_oid_cmp(git_commit_tree_id(head.ptr()), git_commit_tree_id(work.ptr())) != 0;
}

TJSONArray TSuperAdmin::ListLocalReleases() {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  TJSONArray releases;
  const std::vector<std::string> tags = GitTag::list_match(repository, LocalReleasePattern);

  // An environment runs the release its tag points at only once its instances confirm it.
  std::map<std::string, std::vector<std::string>> environmentsById;
  for (const std::string& environment : FCore->ServerSettings.Environments) {
    GitReference reference;
    GitResult found = reference.lookup(repository, "refs/tags/luenv/" + environment);
    if (found.ignore(GIT_ENOTFOUND)) continue;
    const git_oid* target = git_reference_target(reference.ptr());
    if (target == nullptr) continue;
    const std::string id = GitOidToString(*target);
    const auto index = ReadJsonMarkedFile(FCore->ConfigRoot() + "datax/_instances/" + environment + "/", "index");
    const auto confirmed = index.find("envtagid-other");
    if (confirmed != index.end() && confirmed->second == id) environmentsById[id].push_back(environment);
  }

  for (const std::string& name : tags) {
    const GitTag tag = LocalReleaseTag(repository, name);
    const std::string id = GitOidToString(*git_tag_id(tag.ptr()));
    rapidjson::Document release;
    ParseJson(release, tag.message(), JsonExpectObject, false);
    const std::string displayName = ReleaseDisplayName(release);
    SetTextMember(release, "nodeid", name);
    SetTextMember(release, "parentid", "-1");
    const auto running = environmentsById.find(id);
    SetTextMember(release, "active", running == environmentsById.end() ? std::string() : JoinWithComma(running->second));
    std::string time = TextMember(release, "tag_time");
    if (TDateTime parsed = 0; TryStrToDateTime(time, parsed, StandardFormatSettings))
      time = FormatDateTime(parsed, "yyyy-mm-dd hh:nn", "en-us");
    SetTextMember(release, "tag_time", time);
    SetTextMember(release, "buildver", LocalReleaseBuild(id));
    SetTextMember(release, "release_name", displayName);
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    release.Accept(writer);
    releases.AddRaw(std::string_view(text.GetString(), text.GetSize()));
  }
  return releases;
}

}  // namespace DudizezAzevoz

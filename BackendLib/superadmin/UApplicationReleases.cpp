#include "superadmin/UApplicationReleases.h"

#include "core/UCore.h"
#include "json/UParseJson.h"
#include "service/UGit.h"

#include <git2.h>
#include <rapidjson/document.h>

namespace DudizezAzevoz {

namespace {

std::string MemberText(const rapidjson::Value& element, const char* name) {
  if (!element.IsObject()) return {};
  const auto member = element.FindMember(name);
  if (member == element.MemberEnd() || !member->value.IsString()) return {};
  return {member->value.GetString(), member->value.GetStringLength()};
}

}  // namespace

std::string ReleaseDisplayName(const rapidjson::Value& element) {
  std::string branch = MemberText(element, "branch_display");
  if (branch.empty()) branch = MemberText(element, "branch");
  return branch + "/" + MemberText(element, "tag_name");
}

std::string ReleaseDisplayNameFromMessage(const std::string& message) {
  rapidjson::Document document;
  ParseJson(document, message, JsonExpectObject, false);
  return ReleaseDisplayName(document);
}

std::string ReleaseDisplayNameOfTag(const GitRepository& repository, const std::string& releaseId) {
  const GitTag tag = GitTag::lookup(repository, ParseGitOid(releaseId));
  return ReleaseDisplayNameFromMessage(tag.message());
}

std::set<std::string> EnvironmentApplicationCodes(const TCore& core, const std::string& environment) {
  const std::string release = LookupEnvironmentTagId(environment);
  if (release == "<notfound>") return {};
  std::set<std::string> codes;
  for (const auto& entry : core.ScanApplications(std::string(GitPathPrefix) + "tag/" + release + "/"))
    codes.insert(entry.first);
  return codes;
}

}  // namespace DudizezAzevoz

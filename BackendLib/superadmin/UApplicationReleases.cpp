/*
 * Builds display names from the JSON text in release tags and streams a local release as a ZIP
 * archive. The request side resolves the tag, reads its tree into an index and writes the audit
 * entry; a producer on the pull stream's thread then writes the archive. ReleaseZipSource passes
 * between the two, and its shared pointers keep the repository and the index alive after the
 * request function has returned.
 */
#include "superadmin/UApplicationReleases.h"

#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dataserver/UBuildTransfer.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "service/UWebResponse.h"
#include "storage/streams/UPullStream.h"
#include "superadmin/ULocalReleaseCatalogue.h"

#include <Poco/DateTime.h>
#include <Poco/MemoryStream.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <git2.h>
#include <rapidjson/document.h>

namespace DudizezAzevoz {

namespace {

// An element that is no object, an absent member and a value that is no string all read as empty
// text, so callers need no checks of their own.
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
  // Branch "main" and tag name "1.2" give "main/1.2"; an element without these members gives "/".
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

TWebResponse CreateApplicationReleaseZipFromTagId(const std::string& tagId, TCore& core) {
  if (!tagId.starts_with(LocalReleasePrefix)) throw lu::exception("Invalid tagid: " + tagId);
  auto repository = std::make_shared<GitRepository>();
  OpenWorkspaceRepository(core.CoreGit(), *repository, "", 0);
  const GitTag tag = LocalReleaseTag(*repository, tagId);
  const std::string releaseId = GitOidToString(*git_tag_id(tag.ptr()));
  std::string message = tag.message();
  GitTree tree;
  // The tree to pack is named by the message's "tree_oid" member, not taken from the tag's target.
  tree.lookup(*repository, ParseGitOid(ParseJSONToStringMap(message)["tree_oid"]));
  auto index = std::make_shared<GitIndex>(GitIndex::create());
  index->read_tree(tree);

  TJSONObject release;
  release.Add("id", releaseId);
  release.Add("name", ReleaseDisplayNameFromMessage(message));
  TJSONObject entry;
  entry.Add("category", "Release");
  entry.Add("task", "Download application release");
  entry.AddObject("release", release);
  // Written before the reply is made, so a download that breaks off midway is on record too.
  core.WriteAuditLogEntry(std::move(entry));

  // The message is moved away here; the display name above has to be read from it first.
  ReleaseZipSource source{std::move(repository), std::move(index), std::move(message)};
  TWebResponse reply(MakePullStream(
      [source = std::move(source)](TStream* stream) { WriteApplicationReleaseZip(source, stream); }));
  reply.Headers["Content-Type"] = "application/octet-stream";
  return reply;
}

namespace {

void AddZipEntry(Poco::Zip::Compress& zip, const Poco::DateTime& time, const std::string& path, const char* data,
                 size_t size) {
  // The stream reads the caller's bytes in place, so they must stay valid until addFile returns.
  Poco::MemoryInputStream input(data, size);
  // The whole path as the entry's file name: folders would get entries of their own.
  Poco::Path name;
  name.setFileName(path);
  zip.addFile(input, time, name, Poco::Zip::ZipCommon::CM_DEFLATE, Poco::Zip::ZipCommon::CL_MAXIMUM);
}

}  // namespace

void WriteApplicationReleaseZip(const ReleaseZipSource& source, TStream* output) {
  ostream_wrapper out(output);
  // The first flag says that the output cannot seek back to fill in sizes, the second forces ZIP64
  // records.
  Poco::Zip::Compress zip(out, false, true);
  const Poco::DateTime now;  // UTC, one for every entry
  for (const git_index_entry* entry : source.Index->entries()) {
    // Declared inside the loop, so the content of only one file is held at a time.
    GitBlob blob;
    blob.lookup(*source.Repository, entry->id);
    AddZipEntry(zip, now, entry->path, static_cast<const char*>(git_blob_rawcontent(blob.ptr())),
                static_cast<size_t>(git_blob_rawsize(blob.ptr())));
  }
  AddZipEntry(zip, now, ".git/lu/tag-metadata.txt", source.Message.data(), source.Message.size());
  // Closing writes the central directory at the archive's end, so the flush has to follow it.
  zip.close();
  out.flush();
}

}  // namespace DudizezAzevoz

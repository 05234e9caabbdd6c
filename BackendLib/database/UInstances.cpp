/*
 * Finds the run folders below an instances root, reports each as a record, and keeps the index of
 * active instances in step with them. ListInstances locates the folders by their "runid.txt" and
 * reads the small text and marker files beside it. UpdateActiveInstance runs that listing inside
 * the index update, drops what did not succeed and takes the last of the rest by run id. The two
 * lock functions stand apart from this: they work on a folder's "instance.marker" and touch
 * neither listing nor index.
 */
#include "database/UInstances.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "database/UServerDataPaths.h"
#include "osapi/OSFileLock.h"
#include "storage/streams/UFileToString.h"
#include "storage/UJsonMarkedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>

namespace DudizezAzevoz {

namespace {

// The "runid.txt" files at any depth below folder: a folder's own first, then its
// subfolders' in name order.
void CollectRunIdFiles(const QString& folder, std::vector<std::string>& files) {
  const QDir dir(folder);
  if (QFileInfo(dir.filePath("runid.txt")).isFile()) files.push_back(dir.filePath("runid.txt").toStdString());
  // The walk goes on below a folder that has its own "runid.txt", so a run nested in another run's
  // folder is listed too.
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    CollectRunIdFiles(dir.filePath(name), files);
  }
}

// The marked file wins over the plain markers, and "ok.marker" over "err.marker" when both exist.
// The folder must end in "/", since the names are appended to it directly.
std::string InstanceStatus(const std::string& folder) {
  // Without any marker there is no version; asking for one would create the family's
  // initial marker in a folder that listing should only read.
  if (!ListJsonMarkers(folder, "status").empty()) {
    std::string version = GetJsonMarkedFileVersion(folder, "status");
    if (!version.empty()) return version;
  }
  if (FileExists(folder + "ok.marker")) return "ok";
  if (FileExists(folder + "err.marker")) return "error";
  return "unknown";
}

// "_org" and "*" map to themselves, so UpdateActiveInstance can pass its mapped code to
// ListInstances, which maps it again.
std::string OrganizationFolderName(const std::string& orgCode) { return orgCode.empty() ? "_org" : orgCode; }

}  // namespace

std::vector<TInstanceInfo> ListInstances(const std::string& rootText, const std::string& orgCodeText,
                                         const std::string& moduleCode) {
  const std::string root = IncludeTrailingPathDelimiter(rootText);
  const std::string orgCode = OrganizationFolderName(orgCodeText);
  std::vector<std::string> organisations;
  if (orgCode == "*") {
    for (const QString& name :
         QDir(QString::fromStdString(root)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
      organisations.push_back(name.toStdString());
    }
  } else {
    organisations.push_back(orgCode);
  }

  std::vector<TInstanceInfo> result;
  for (const std::string& organisation : organisations) {
    const std::string organisationFolder = root + organisation + "/";
    std::vector<std::string> runIdFiles;
    if (DirectoryExists(organisationFolder)) CollectRunIdFiles(QString::fromStdString(organisationFolder), runIdFiles);
    for (const std::string& runIdFile : runIdFiles) {
      TInstanceInfo info;
      // With the organisation folder "/data/org1/", the file "/data/org1/2024/r7/runid.txt" gives
      // the InstId "2024/r7/".
      info.InstId = ExtractFilePath(ExtractRelativePath(runIdFile, organisationFolder));
      const std::string folder = organisationFolder + info.InstId;
      // Read through the stream: a missing or unreadable file fails the listing with the stream's open error.
      info.Module = FileToBytes(folder + "module.txt");
      // Skipped before the status and run id are read. "module.txt" has been read by then, so a
      // folder without one fails the listing even when another module was asked for.
      if (moduleCode != "*" && info.Module != moduleCode) continue;
      info.Status = InstanceStatus(folder);
      info.RunId = FileToBytes(folder + "runid.txt");
      info.OrgCode = organisation;
      info.HasWarning = FileExists(folder + "warn.marker");
      result.push_back(std::move(info));
    }
  }
  return result;
}

std::string UpdateActiveInstance(const std::string& rootText, const std::string& orgCodeText,
                                 const std::string& moduleCode, const TPathReader& readPath) {
  LU_ASSERT(orgCodeText != "*" && moduleCode != "*");
  const std::string root = IncludeTrailingPathDelimiter(rootText);
  const std::string orgCode = OrganizationFolderName(orgCodeText);
  std::string result;
  UpdateJsonMarkedFile(root + orgCode + "/", "index", [&](std::map<std::string, std::string>& index) {
    std::vector<TInstanceInfo> instances = ListInstances(root, orgCode, moduleCode);
    // "error", "unknown" and other versions of the status file drop out here, so an unfinished run
    // cannot become active.
    std::erase_if(instances, [](const TInstanceInfo& i) { return i.Status != "ok" && i.Status != "fixed"; });
    // Natural order compares digit runs as numbers: run id "r9" sorts before "r10". Among equal
    // run ids the stable sort keeps the listing order, so the later folder ends up at the back and
    // wins.
    std::stable_sort(instances.begin(), instances.end(), [](const TInstanceInfo& a, const TInstanceInfo& b) {
      return NaturalCompare(a.RunId, b.RunId, CompareText) < 0;
    });
    if (instances.empty()) {
      // Both ways out of the callback set the result, so it matches what this run of the callback
      // did to the index.
      result.clear();
      index.erase("instance-" + moduleCode);
      index.erase("build-module-" + moduleCode);
      return;
    }
    const TInstanceInfo& active = instances.back();
    // A missing tag file fails the update with the stream's error before the index changes.
    const std::string tagId = FileToBytes(root + orgCode + "/" + active.InstId + "envtagid.txt");
    // Read before either member is assigned: when the tag's file cannot be read, the exception
    // leaves both members as they were, and they never name different runs.
    const std::string buildVersion = readPath("lu-git://tag/" + tagId + "/.lu/buildver.txt");
    index["instance-" + moduleCode] = active.InstId;
    index["build-module-" + moduleCode] = buildVersion;
    result = active.InstId;
  });
  return result;
}

std::unique_ptr<OSApi::TFileUseLock> LockInstanceInUse(const std::string& instanceFolder) {
  return OSApi::TFileUseLock::AcquireShared(IncludeTrailingPathDelimiter(instanceFolder) + "instance.marker");
}

std::unique_ptr<OSApi::TFileUseLock> LockInstanceForRemoval(const std::string& instanceFolder, bool& ok) {
  const std::string marker = IncludeTrailingPathDelimiter(instanceFolder) + "instance.marker";
  std::unique_ptr<OSApi::TFileUseLock> lock = OSApi::TFileUseLock::TryExclusive(marker);
  // An empty lock alone does not tell a held marker from an absent one. The marker is looked for
  // after the attempt, so one that has vanished by then counts as not held.
  ok = lock != nullptr || !FileExists(marker);
  return lock;
}

}  // namespace DudizezAzevoz

/*
 * Turns the parts of an instance's path into checked names and creates the instance's folder.
 * Organisation code, run id and instance id pass through IsPathComponent before they are joined to
 * a path, because the joined text is then used as it stands. CreateInstanceFolder hands out the id
 * in the shape that CheckedInstanceId expects back: run id, folder name, closing slash.
 */
#include "dataserver/UInstanceFolders.h"

#include "SysUtils.h"
#include "UExceptions.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "lu/exception.h"
#include "text/UStringRoutines.h"

#include <QDir>
#include <QTemporaryDir>

namespace DudizezAzevoz {

namespace {

void WriteNewFile(const std::string& path, const std::string& content) {
  // Exclusive creation makes a file that already exists an error, so a marker of another instance
  // is never overwritten.
  TFileStream file(path, fmCreateExclusive);
  file.WriteString(content);
}

}  // namespace

std::string InstancesEnvironmentFolder(const TCore& core) {
  return core.ConfigRoot() + "datax/_instances/" + core.Environment() + "/";
}

bool IsPathComponent(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != ".." &&
         IsValidServerDataPath(name);
}

std::string OrganizationFolderName(const std::string& orgCode) {
  if (orgCode.empty()) return "_org";
  if (!IsPathComponent(orgCode)) throw lu::exception("Invalid organization: " + orgCode);
  return orgCode;
}

std::string ListedOrganizationFolderName(const std::string& orgCode) {
  if (orgCode == "_org") throw lu::exception("Invalid organization: " + orgCode);
  return OrganizationFolderName(orgCode);
}

void CheckRunId(const std::string& runId) {
  if (!IsPathComponent(runId)) throw lu::exception("Invalid run id: " + runId);
}

std::string CheckedInstanceId(const std::string& instanceId) {
  // With "r1/m.AbC123" the id becomes "r1/m.AbC123/" of 12 characters, the slash is at 2 and the
  // second part is the 8 characters "m.AbC123". For "r1/" the second length wraps round to the
  // largest size_t, which yields an empty part, and that is refused.
  const std::string id = IncludeTrailingPathDelimiter(instanceId);
  const size_t slash = id.find('/');
  const bool valid = id.back() == '/' && slash != std::string::npos && IsPathComponent(id.substr(0, slash)) &&
                     IsPathComponent(id.substr(slash + 1, id.size() - slash - 2));
  if (!valid) throw lu::exception("Invalid instance dir");
  return id;
}

TCreatedInstance CreateInstanceFolder(const std::string& environmentFolder, const std::string& orgCode,
                                      const std::string& runId, const std::string& module,
                                      const std::string& envTagId) {
  const std::string organization = OrganizationFolderName(orgCode);
  CheckRunId(runId);
  const std::string runFolder = IncludeTrailingPathDelimiter(environmentFolder) + organization + "/" + runId + "/";
  if (!ForceDirectories(runFolder)) throw FileError("Failed to create folder: " + runFolder);
  // The six X are replaced by random characters, so two instances of one module in one run get
  // different folders.
  QTemporaryDir created(QString::fromStdString(runFolder + URLEncode(module) + ".XXXXXX"));
  if (!created.isValid()) throw FileError("Failed to create instance folder in: " + runFolder);
  // Without this the folder would be deleted when the local object goes out of scope.
  created.setAutoRemove(false);
  TCreatedInstance instance;
  instance.Folder = IncludeTrailingPathDelimiter(created.path().toStdString());
  instance.Id = runId + "/" + ExtractFileName(created.path().toStdString()) + "/";
  WriteNewFile(instance.Folder + "instance.marker", "");
  WriteNewFile(instance.Folder + "envtagid.txt", envTagId);
  WriteNewFile(instance.Folder + "orgcode.txt", organization);
  WriteNewFile(instance.Folder + "module.txt", module);
  WriteNewFile(instance.Folder + "runid.txt", runId);
  return instance;
}

}  // namespace DudizezAzevoz

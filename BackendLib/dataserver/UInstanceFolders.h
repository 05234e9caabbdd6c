#pragma once

// The instance folders of the environment mode: "datax/_instances/<environment>/" holds the run
// records, one folder per organisation ("_org" for the empty code) with its index, and below it
// one folder per run holding the instance folders that the run's child processes fill.

#include <string>

namespace DudizezAzevoz {

class TCore;

// The core's environment folder: ConfigRoot + "datax/_instances/" + environment + "/".
std::string InstancesEnvironmentFolder(const TCore& core);

// Whether the name can stand as one folder or file name below a folder it must not leave: not
// empty, no "/" or "\", not "." or "..", and a valid server-data path.
bool IsPathComponent(const std::string& name);

// The folder name of an organisation parameter: "_org" for the empty code and for "_org"
// itself. Throws lu::exception "Invalid organization: <code>" for anything that is no path
// component.
std::string OrganizationFolderName(const std::string& orgCode);
// An organisation code as the organisation list delivers it: its folder name, refused with
// "Invalid organization: <code>" also for "_org", which would stand for the empty code.
std::string ListedOrganizationFolderName(const std::string& orgCode);
// Throws lu::exception "Invalid run id: <id>" unless the run id is a path component.
void CheckRunId(const std::string& runId);
// The instance id with a trailing "/" appended when it ends in neither "/" nor "\"; throws
// lu::exception "Invalid instance dir" unless it is then run id + "/" + folder + "/", each of
// the two a path component.
std::string CheckedInstanceId(const std::string& instanceId);

// A new instance folder and its id relative to the organisation folder.
struct TCreatedInstance {
  std::string Id;
  std::string Folder;
};

// Creates run folder + URLEncode(module) + ".XXXXXX" below the organisation folder of the
// environment folder and writes, each created exclusively and in this order, "instance.marker",
// "envtagid.txt", "orgcode.txt", "module.txt" and "runid.txt". The organisation code is a
// parameter's (see OrganizationFolderName); the run id is checked as by CheckRunId.
TCreatedInstance CreateInstanceFolder(const std::string& environmentFolder, const std::string& orgCode,
                                      const std::string& runId, const std::string& module, const std::string& envTagId);

}  // namespace DudizezAzevoz

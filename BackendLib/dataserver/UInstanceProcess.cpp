// The parent side of an instance: one child data server of the release's build fills the
// instance folder, and its outcome is recorded there.

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UExceptions.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "database/UInstances.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UInstanceFolders.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "osapi/OSFileLock.h"
#include "service/UProcess.h"
#include "storage/UJsonMarkedFile.h"

#include <iostream>
#include <memory>

namespace DudizezAzevoz {

namespace {

void WriteInstanceFile(const std::string& path, const std::string& content) {
  // The content replaces the target only at Commit, so a reader does not meet a half-written file.
  TSaveFileStream file(path);
  file.WriteString(content);
  file.Commit();
}

void WriteInstanceTime(const std::string& path) {
  WriteInstanceFile(path, DateTimeToStr(Now(), StandardFormatSettings));
}

// A status that could not be recorded must not pass for a recorded outcome.
void SetInstanceStatus(const std::string& folder, const std::string& status) {
  if (!MoveJsonMarker(folder, "status", status, "")) throw FileError("Failed to set the status of: " + folder);
}

}  // namespace

void TDataServer::RunInstanceProcess(std::string instanceId, std::string envTagId, std::string buildVersion,
                                     lu::NamedCommandlineParams& params) {
  // The id is checked before it becomes part of a path, and the checked form with its trailing
  // slash is the one used from here on.
  const std::string id = CheckedInstanceId(instanceId);
  // Has to be read before TakeAll below hands the remaining parameters to the child.
  const std::string organization = OrganizationFolderName(params.FindParam({"o", "organization"}));
  const std::string folder = InstancesEnvironmentFolder(Core) + organization + "/" + id;
  if (!DirectoryExists(folder)) throw lu::exception("Invalid instance dir");
  LU_ASSERT_REPORT(Core.ConfigurationMode() == cmEnvironment, "Core.ConfigurationMode() == cmEnvironment", __LINE__,
                   "");

  std::vector<std::string> arguments{"-DataServer", "-skipmail", "-envtag", Core.Environment(), envTagId, "-CCDB"};
  for (const auto& [name, value] : params.TakeAll()) {
    arguments.push_back(name + "=" + value);
    std::cout << arguments.back() << '\n';
  }
  // The child writes to the same console through forwarded channels, so the buffered lines have to
  // be out before it starts.
  std::cout.flush();
  arguments.push_back("instance=" + id);
  const std::string program = GetExecutableForVersion(buildVersion);

  QProcessEnvironment environment = ChildProcessEnvironment();
  environment.insert("LUMORA_LOGDIR", QString::fromStdString(folder));
  // Held while the child fills the folder, so that no clean-up moves it away meanwhile.
  const std::unique_ptr<OSApi::TFileUseLock> inUse = LockInstanceInUse(folder);

  WriteInstanceTime(folder + "start.txt");
  TProcess process(QProcess::ForwardedChannels);
  process.setProcessEnvironment(environment);
  StartProcess(process, program, arguments);
  // A time-out of -1 waits without limit. The process id is read straight afterwards, since
  // QProcess reports 0 once the process has ended.
  process.waitForStarted(-1);
  const std::string pid = std::to_string(static_cast<int64_t>(process.processId()));
  Log("Log: Spawning dataserver: " + buildVersion + " (" + pid + ").");
  process.waitForFinished(-1);
  Log("Log: Finished dataserver (" + pid + ")");
  // Written before the outcome is looked at, so a failed launch or a crash leaves a stop time as
  // well.
  WriteInstanceTime(folder + "stop.txt");
  // UnknownError is the value QProcess holds while no error has occurred. A program that cannot be
  // started gives "Launch failed: 0" and a crashed one "Launch failed: 1"; in both cases the
  // method throws before it sets a status, as the exit code then means nothing.
  if (process.error() != QProcess::UnknownError)
    throw lu::exception("Launch failed: " + std::to_string(static_cast<int32_t>(process.error())));

  const int32_t code = process.exitCode();
  // Exit code 0 is success and 99 is success with warnings, which adds "warn.marker" to the status
  // "ok". Another code, say 3, gives the status "error" and the text "3" in "errcode.txt".
  if (code == 0) {
    SetInstanceStatus(folder, "ok");
  } else if (code == 99) {
    SetInstanceStatus(folder, "ok");
    WriteInstanceFile(folder + "warn.marker", "");
    Log("Warning: Instance: Dataserver reported warnings.");
  } else {
    SetInstanceStatus(folder, "error");
    WriteInstanceFile(folder + "errcode.txt", std::to_string(code));
    Log("Error: Instance: Exit code: " + std::to_string(code) + ".");
  }
}

}  // namespace DudizezAzevoz

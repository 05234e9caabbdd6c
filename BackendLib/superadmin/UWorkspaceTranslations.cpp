/*
 * Runs a workspace's build program as a child process to write its locale files, and waits inside
 * the request until that child has ended.
 */
#include "superadmin/UWorkspaceTranslations.h"

#include "UTextHelpers.h"
#include "core/UCore.h"
#include "dataserver/UDataServer.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UProcess.h"
#include "service/UProgressIndicator.h"
#include "superadmin/USuperAdmin.h"

namespace DudizezAzevoz {

std::vector<std::string> GenerateTranslationsArguments(const std::string& workspace) {
  // The empty entry must stay in the list to hold its position: for a workspace "demo", the name
  // is at index 3 and the empty entry at index 4.
  return {"-dataserver", "-skipmail", "-workspace", workspace, "", "-generatelocales"};
}

void GenerateTranslations(TCore& core, const std::string& workspace) {
  const std::string folder = core.GetWorkspaceDirectory(workspace, 0);
  // The name comes from the workspace's files: it must stay one folder below "builds/".
  const std::string program = WorkspaceBuildProgram(core, core.GetProductSettingsJson(folder, ".lu/buildver.txt"));
  TProcess process(QProcess::SeparateChannels);
  process.setProcessEnvironment(ChildProcessEnvironment());
  StartProcess(process, program, GenerateTranslationsArguments(workspace));
  const int32_t exitCode = WaitForProcess(process);
  if (exitCode == 0) return;
  Log("Error: Generating translations exited with code: " + std::to_string(exitCode));
  std::vector<TProcessOutputLine> messages;
  {
    // The messages are moved out under the lock and logged after its release, so logging does not
    // hold up other users of the progress manager.
    TProgressManager& progress = ProgressManager();
    const lu::lock_guard lock = progress.Lock();
    messages = progress.TakeMessages(lock);
  }
  for (const TProcessOutputLine& message : messages) Log("Error: " + message.Text);
}

TWebResponse TSuperAdmin::HandleGenerateTranslationsTask(const TStringMap& params, TRequestUpdateSet*) {
  GenerateTranslations(*FCore, RequestParameter(params, "workspace"));
  // The response is empty after a failed child too, because GenerateTranslations only logs that
  // case.
  return TWebResponse(std::string());
}

}  // namespace DudizezAzevoz

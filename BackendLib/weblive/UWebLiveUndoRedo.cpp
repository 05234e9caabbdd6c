// The designer's undo history: stepping through it, and saving the project, after which it starts anew
// and the workspace takes in its remote's changes.

#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"
#include "weblive/UWebLive.h"

namespace DudizezAzevoz {

void TWebLive::StartUndoHistory() {
  FUndoRedo = TUndoRedo(true);
  FUndoRedo.SaveState(&OpenedApplication());
}

TWebResponse TWebLive::HandleUndoRedo(TWebRequest& request) {
  TWebResponse reply;
  FUndoRedo.HandleTask(reply, request.Params, &OpenedApplication(), request.Updates);
  return reply;
}

TWebResponse TWebLive::HandleUpdateProject(TWebRequest& request) {
  // Refused before the save: outside a workspace there is no remote to update from.
  if (!FCore->HasSelection() || FCore->ConfigurationMode() != cmWorkspace)
    throw lu::exception("Only valid for workspaces.");
  const std::string workspace = FCore->Workspace();
  OpenedApplication().SaveProjectFile("BPLN", nullptr);
  // A step back from here would go behind what the file holds.
  StartUndoHistory();
  // A workspace without a remote has nothing to take in: the save was all. One that needs recovery
  // is refused as the update refuses it.
  (void)GetWorkspaceDirectory(FCore->CoreGit(), workspace, 1);
  const WorkspaceRemote link = ReadWorkspaceRemote(FCore->CoreGit(), workspace);
  if (link.remote.empty() || link.remote == NoRemote) return TSuperAdmin::UpdateReply(0);
  // The save stands even when the update fails: its error is the reply.
  const int32_t commits = FSuperAdmin->UpdateWorkspaceCommits(workspace);
  // The merge wrote the files only: the session's application must not be saved over them.
  if (commits != 0) request.Updates.Include(ruReloadApplication);
  return TSuperAdmin::UpdateReply(commits);
}

}  // namespace DudizezAzevoz

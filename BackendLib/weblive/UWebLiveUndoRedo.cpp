// The designer's undo history: stepping through it, and saving the project, after which it starts anew
// and the workspace takes in its remote's changes.

#include "application/UApplication.h"
#include "core/UCore.h"
#include "superadmin/USuperAdmin.h"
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

TWebResponse TWebLive::HandleUpdateProject(TWebRequest&) {
  // Refused before the save: outside a workspace there is no remote to update from.
  if (!FCore->HasSelection() || FCore->ConfigurationMode() != cmWorkspace)
    throw lu::exception("Only valid for workspaces.");
  const std::string workspace = FCore->Workspace();
  OpenedApplication().SaveProjectFile("BPLN", nullptr);
  // A step back from here would go behind what the file holds.
  StartUndoHistory();
  // The save stands even when the update fails: its error is the reply.
  return FSuperAdmin->UpdateWorkspace(workspace);
}

}  // namespace DudizezAzevoz

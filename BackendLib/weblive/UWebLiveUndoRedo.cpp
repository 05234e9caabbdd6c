// The designer's undo history: stepping through it, and saving the project, after which it starts anew.

#include "application/UApplication.h"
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
  OpenedApplication().SaveProjectFile("BPLN", nullptr);
  // A step back from here would go behind what the file holds.
  StartUndoHistory();
  return TWebResponse(std::string());
}

}  // namespace DudizezAzevoz

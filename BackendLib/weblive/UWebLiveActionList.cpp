// The designer's editor of an item action's step list, and the paste-special form's requests.

#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "application/requests/UCopyBuffer.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "weblive/UWebLive.h"

#include <string>
#include <utility>

namespace DudizezAzevoz {

// The action is the one whose UID "itemid" gives; any other item, or none, fails with "Cast failed".
TWebResponse TWebLive::HandleActionList(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  const std::string id = RequestParameter(request.Params, "itemid");
  TTableItem* item = id.empty() ? nullptr : application.MultiDataSet().GetAttributeByUIDNoCreate(TUID::FromString(id));
  auto* action = dynamic_cast<TTableItemAction*>(item);
  if (!action) throw lu::exception("Cast failed");
  // Copying and pasting steps are the application's tasks on designer items.
  std::string reply = application.HandleCutCopyPaste(request.Params, request.Updates);
  if (reply.empty()) reply = action->HandleEditorRequest(request.Params);
  return TWebResponse(std::move(reply));
}

// The pending paste-special form's choices and its paste; without a form the reply is empty.
TWebResponse TWebLive::HandlePasteSpecial(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  if (!application.CopyBuffer) return TWebResponse(std::string());
  bool pasted = false;
  std::string reply = application.CopyBuffer->HandleRequest(request.Params, pasted);
  if (pasted) request.Updates.Include(ruSettings);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz

#include "application/document/UApplication.h"
#include "application/requests/UCopyBuffer.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UNavInfo.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UViewTaskItems.h"

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Appends the items nested in a container below its dashel node, each followed by its own nested
// items. A damaged tree that leads back to a node already expanded is not followed again.
void AppendNestedItems(const TDashboard& dashboard, const TUID& itemUID, std::vector<TUID>& uids,
                       std::set<TUID>& expanded) {
  if (!dynamic_cast<const TDashboardItemContainer*>(dashboard.FindDashboardItem(itemUID))) return;
  const TSmallGroupedListItem* node = dashboard.DashelTree.FindNode(itemUID);
  if (!node || !expanded.insert(node->NodeId).second) return;
  for (const TSmallGroupedListItem* child : dashboard.DashelTree.Children(node->NodeId)) {
    uids.push_back(child->Item.UID);
    AppendNestedItems(dashboard, child->Item.UID, uids, expanded);
  }
}

std::string Copy(TApplication& application, const TRequestParameters& params) {
  if (RequestParameter(params, "copypaste") != "copy") throw lu::exception("Invalid copy.");
  const std::vector<TSmallGroupedListItem> items = ParseSmallGroupedListItems(RequestParameter(params, "items"));
  std::vector<TUID> uids;
  for (const TSmallGroupedListItem& item : items) uids.push_back(item.Item.UID);
  if (const TDashboard* dashboard = application.NavInfo().FDashboards.ActiveDashboard) {
    std::set<TUID> expanded;
    for (const TSmallGroupedListItem& item : items) AppendNestedItems(*dashboard, item.Item.UID, uids, expanded);
  }
  return BuildCopyBuffer(uids, application);
}

// The paste-in table and the designer node pasted on come from the item, else from the table and
// the described item. "paste", and a "pastespecial" with nothing to choose, paste at once.
std::string Paste(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
  if (RequestParameter(params, "copypaste") != "paste") throw lu::exception("Invalid paste.");
  TTable* table = nullptr;
  TUID target;
  if (params.contains("item")) {
    const TSmallGroupedListItem item = ParseListItem(RequestParameter(params, "item"));
    // An attribute group names no table of its own: the context gives the first table that holds it.
    table = application.GetListItemContext(item, 1).Table;
    // The pastes find their place by the item's UID, not by a node id.
    target = item.Item.UID;
  } else {
    table = application.MultiDataSet().Tables.FindChecked(TUID::FromString(RequestParameter(params, "tableid")));
    if (!table) throw lu::exception("Object is nullptr");
    // Only the described item's UID counts: it gives the position.
    if (const std::string context = RequestParameter(params, "contextData"); !context.empty())
      target = TableItemFromXMLString(context, table, lseLoadFrontEndJson)->UID();
  }
  auto form = std::make_unique<TFormPasteSpecial>(application, RequestParameter(params, "copypastebuffer"), table, target);
  if (RequestParameter(params, "task") == "pastespecial" && !form->NothingToChoose()) {
    const std::string reply = form->ToJSON();
    application.CopyBuffer = std::move(form);
    return reply;
  }
  form->Paste();
  // Only a paste that went through closes a paste-special dialog still open; a failed one leaves it.
  application.CopyBuffer.reset();
  updates.Include(ruSettings);
  updates.Include(ruCheckForApplicationChange);
  return "[]";
}

}  // namespace

std::string TApplication::HandleCutCopyPaste(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  if (task == "cut") throw lu::exception("obsolete request task");
  if (task.starts_with("paste")) return Paste(*this, params, updates);
  if (task == "copy") return Copy(*this, params);
  return "";
}

}  // namespace DudizezAzevoz

// The designer's requests of the mapping editor: a join edit, and the switch of a view's or a
// dashboard item's table.

#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "application/requests/UEditTableMapping.h"
#include "application/requests/UJoinBetween.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UUsesList.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UDashboardItemSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <map>
#include <memory>

namespace DudizezAzevoz {

namespace {

bool ApplyRequested(const TRequestParameters& params) { return RequestParameter(params, "apply") == "1"; }

// A malformed UID fails here with the parameter's name, so the callers' own errors concern only
// well-formed UIDs that match nothing.
TUID UIDParameter(const TRequestParameters& params, const std::string& name) {
  TUID uid;
  if (!TUID::TryFromString(RequestParameter(params, name), uid)) throw lu::exception("Invalid UID: " + name);
  return uid;
}

TTable& TableParameter(TApplication& application, const TRequestParameters& params, const std::string& name) {
  TTable* table = application.MultiDataSet().Tables.Find(UIDParameter(params, name));
  if (table == nullptr) throw lu::exception("Table not found: " + RequestParameter(params, name));
  return *table;
}

// Resolves; true when the mapping may be applied. A refused resolve keeps its message for the editor.
bool ResolveForEditor(PathMapping& mapping, const TRequestParameters& params) {
  // Only TableMapException becomes something the editor shows; an lu::exception or other failure
  // passes through and fails the whole request. Callers must test the result before using
  // FinalMap, since a refused resolve can leave it incomplete.
  try {
    mapping.Resolve(params);
    return true;
  } catch (const TableMapException& e) {
    // The editor shows the failure; the request itself succeeds.
    if (*e.what() != '\0') mapping.Errors[TUID()] = e.what();
    return false;
  }
}

// The last step of an applied request. It must follow the complete change, because the reload
// works on the application as it stands at that moment.
std::string Succeeded(TApplication& application, TRequestUpdateSet& updates) {
  application.ReloadKeepingState([&] { ReloadApplicationThroughDocument(application); });
  updates.Include(ruClearRenderViews);
  updates.Include(ruSettings);
  updates.Include(ruRerender);
  return TJSONObject().Add("success", true).GetJSON();
}

// The switch of the object's table: the object's references follow the final map, then its table.
std::string ChangeObjectTable(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates,
                              TTable* current, TTableRef& tableRef, const std::function<ISerialize()>& object) {
  TTable& oldTable = TableParameter(application, params, "oldtableid");
  TTable& newTable = TableParameter(application, params, "newtableid");
  // This comparison comes before the mismatch check so that a repeated request succeeds: after a
  // switch from A to B the object is on B, and a second request for A to B would otherwise fail as
  // a mismatch. No mapping is built and no update is reported, whatever "apply" says.
  if (current == &newTable) return TJSONObject().Add("success", true).GetJSON();
  if (current != &oldTable) throw lu::exception("TableID mismatch.");
  // Kept in a local declared before the mapping, which receives it by reference, so it outlives
  // the mapping. ReplaceUIDs below gets a wrapper of its own.
  const ISerialize scanned = object();
  PathMappingForViewTable mapping(oldTable, newTable, application, *scanned);
  // A failed resolve answers with the description even when "apply" is "1", so the caller tells
  // the outcome by the reply.
  if (!ResolveForEditor(mapping, params) || !ApplyRequested(params)) return mapping.ToEditorJson(lseSaveFrontEndJson);
  // The first step that changes the application: it adds the ghosts to the new table. It has to
  // precede ReplaceUIDs, which needs the UIDs created for them. Attributes mapped to "?Unused." or
  // "?Internal" get no entry in this map.
  const std::unordered_map<TUID, TUID> map = mapping.FinalMapping();
  ReplaceUIDs(application, object(), std::map<TUID, TUID>(map.begin(), map.end()), TReplaceOptions());
  tableRef.UID = newTable.UID();
  tableRef.Name = newTable.Name();
  return Succeeded(application, updates);
}

}  // namespace

TTableJoin* ExchangeJoinEdit(TApplication& application, const TTableJoin& edited, const std::string& internalText,
                             const std::function<bool(PathMapping& mapping)>& exchange) {
  TTableJoin scratch;
  // The scratch has a temporary UID, so the edited join's UID is passed separately to the
  // validation below.
  scratch.FUID = TUID::TempId();
  scratch.FName = edited.Name();
  scratch.MultiDataSet = &application.MultiDataSet();
  // Declared after scratch, so it runs before scratch is destroyed, on every way out: the null
  // return, an exception or normal completion.
  const lu::on_leave outside([&scratch] { scratch.MultiDataSet = nullptr; });
  scratch.FJoinExpression.SetText(internalText);
  if (!scratch.ValidateJoinExpression(edited.UID())) return nullptr;
  auto* join = dynamic_cast<TTableJoin*>(application.MultiDataSet().Tables.Find(edited.UID()));
  // The join is looked up again by UID, so edited only supplies a name and a UID and need not be
  // the application's own object.
  if (join == nullptr) throw lu::exception("Cast failed");
  PathMappingForJoinEdit mapping(*join, scratch, application);
  // FinalMap is read only after exchange returns true, so the callback must have resolved the
  // mapping by then.
  if (exchange(mapping)) join->EditJoin(scratch, mapping.FinalMap, LazyAttrIsUsed(&application));
  // Returned also when exchange declined, so a non-null result does not mean that the edit was
  // applied.
  return join;
}

std::string EditJoinTableRequest(TApplication& application, const TRequestParameters& params,
                                 TRequestUpdateSet& updates) {
  auto* join = dynamic_cast<TTableJoin*>(&TableParameter(application, params, "tableid"));
  if (join == nullptr) throw lu::exception("Cast failed");
  const std::string text = RequestParameter(params, "joinexpression");
  std::string proposal;
  bool applied = false;
  // The mapping lives only during this call, so the description has to be written inside the
  // callback and carried out through proposal.
  const TTableJoin* edited = ExchangeJoinEdit(application, *join, text, [&](PathMapping& mapping) {
    applied = ResolveForEditor(mapping, params) && ApplyRequested(params);
    if (!applied) proposal = mapping.ToEditorJson(lseSaveFrontEndJson);
    return applied;
  });
  // Null means the callback never ran and proposal is still empty, hence the check before the
  // reply is chosen.
  if (edited == nullptr) throw lu::exception("Invalid join expression: " + text);
  return applied ? Succeeded(application, updates) : proposal;
}

std::string ChangeViewTableRequest(TApplication& application, const TRequestParameters& params,
                                   TRequestUpdateSet& updates) {
  TView* view = application.FindViewByUID(UIDParameter(params, "viewid"));
  if (view == nullptr) throw lu::exception("Object is nullptr");
  // The table name is passed by reference, so the switch writes straight into the view's settings.
  return ChangeObjectTable(application, params, updates, view->GetTable(), view->Settings.TableName,
                           [view] { return std::make_unique<ISerializableToFrom<TView>>(view); });
}

std::string ChangeDashboardItemTableRequest(TApplication& application, const TRequestParameters& params,
                                            TRequestUpdateSet& updates) {
  TDashboardItem* item = application.FindDashboardItem(UIDParameter(params, "itemid"), 0);
  if (item == nullptr) throw lu::exception("Object is nullptr");
  // The reference to be rewritten lies in the item's settings, so they are required before
  // anything is mapped.
  TDashboardItemSettings* settings = lu::assert_not_null(item->GetSettings());
  return ChangeObjectTable(application, params, updates, item->GetTable(), settings->TableName,
                           [item] { return std::make_unique<ISerializableToFrom<TDashboardItem>>(item); });
}

}  // namespace DudizezAzevoz

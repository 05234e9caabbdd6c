#include "application/requests/UItemListTasks.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <memory>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The reply of a task that changed the model and has nothing to report.
std::string SettingsChanged(TItemListRequest& request) {
  request.Updates.Include(ruSettings);
  return "[]";
}

// No values at all, or one value that is the empty text: nothing an end user could tell apart.
bool ShowsNoValue(const TTableItem& item) {
  const int32_t count = item.UniqueValueCount();
  if (count == 0) return true;
  return count == 1 && item.DataType() == adtString && item.ValueToString(0, StandardFormatSettings).empty();
}

}  // namespace

std::string ChangeToConnectionStringTask(TItemListRequest& request) {
  TMultiDataSet& dataSet = request.Application.MultiDataSet();
  for (const TSmallGroupedListItem& item : request.Items) {
    // Looked up afresh for every item: a table selected twice was replaced the first time.
    TTable* table = request.Application.GetTableOfListItem(item);
    const auto* old = dynamic_cast<const TTableDatasourceOld*>(table);
    if (!old) continue;
    auto generic = std::make_unique<TTableDatasourceGeneric>();
    if (!generic->BuildDriverConnectionString(*old)) continue;
    std::unique_ptr<TTable> removed = dataSet.RemoveTable(table, true);
    generic->TakeStructureFrom(*removed);
    dataSet.AddTableWithoutNode(std::move(generic), true);
    // The moved attributes are found by UID again before the next table is looked at.
    dataSet.RebuildAttributeUIDCache(false);
    request.Updates.Include(ruSettings);
  }
  return "";
}

std::string CanAddNewDSAttributesTask(TItemListRequest& request) {
  request.Updates.Include(ruLogMessages);
  TMultiDataSet& dataSet = request.Application.MultiDataSet();
  for (const TUID& uid : ParseUIDList(RequestParameter(request.Params, "tableids"))) {
    TTable* table = dataSet.GetTableByUID(uid);
    if (!table) throw lu::exception("Object is nullptr");
    auto* source = dynamic_cast<TTableDatasourceCommon*>(table);
    if (!source) continue;
    const std::set<std::string> names = source->GetNewColumnNames();
    if (names.empty()) continue;
    TJSONObject reply;
    reply.Add("result", true);
    reply.Add("attrs", JoinStringSetWithComma(names));
    return reply.GetJSON();
  }
  TJSONObject reply;
  reply.Add("result", false);
  return reply.GetJSON();
}

std::string AddNewDSAttributesTask(TItemListRequest& request) {
  const std::vector<TUID> uids = ParseUIDList(RequestParameter(request.Params, "tableids"));
  request.Updates.Include(ruSettings);
  TMultiDataSet& dataSet = request.Application.MultiDataSet();
  for (const TUID& uid : uids) {
    auto* table = dynamic_cast<TTableDataSet*>(dataSet.GetTableByUID(uid));
    if (!table) continue;
    // A failed load is logged by the table, which then holds what it could read. A data-source
    // table's load has added its new columns already; an editable table's load adds none.
    static_cast<void>(table->LoadData());
    table->CreateAttributesForNewColumns();
  }
  return "";
}

std::string GetEndUserAttributesInitTask(TItemListRequest& request) {
  const TTable* table = request.Application.GetTableOfListItem(request.Item);
  if (!table) return "";
  TJSONObject all;
  for (TTableItem* item : table->GetAttributes()) {
    if (item->TempAttributeFor != taNone || item->Availability() == aaHidden) continue;
    const AttributeCategory category = item->Category();
    if (category == catFilter || category == catAction) continue;
    all.AddObject(item->UID().ToString(), item->EndUserAttributeJSON());
  }
  TJSONArray selected;
  for (const auto& [uid, name] : table->FViewerAttributesList) {
    // The broken reference is tested first: looking it up would create its ghost.
    if (uid != TUID::BrokenReference() && table->FindAttributeByUID(uid, loSearchCurrentTableOnly)) {
      selected.Add(uid.ToString());
      continue;
    }
    Log("End-user attribute removed: " + uid.ToString() + "(" + name + ").");
  }
  TJSONObject reply;
  reply.AddObject("AllValues", all);
  reply.AddArray("SelectedValues", selected);
  return reply.GetJSON();
}

std::string SetEndUserAttributesTask(TItemListRequest& request) {
  const std::vector<TUID> uids = ParseUIDList(RequestParameter(request.Params, "data"));
  TTable* table = request.Application.GetTableOfListItem(request.Item);
  if (!table) throw lu::exception("Object is nullptr");
  table->FViewerAttributesList.clear();
  for (const TUID& uid : uids) table->FViewerAttributesList.emplace_back(uid, "");
  return SettingsChanged(request);
}

std::string SetAvailabilityTask(TItemListRequest& request) {
  const std::string text = RequestParameter(request.Params, "availability");
  const AttributeAvailability value = text == "hidden" ? aaHidden : text == "private" ? aaPrivate : aaPublic;
  request.Updates.Include(ruSettings);
  for (const TSmallGroupedListItem& item : request.Items) {
    // Looked up afresh for every item: an earlier change may have replaced a join attribute by a ghost.
    if (TTableItem* found = request.Application.GetTableItemOfListItem(item)) found->SetAvailability(value);
  }
  return "[]";
}

std::string SetAutoHideAttrsTask(TItemListRequest& request) {
  const bool value = StrToBool(RequestParameter(request.Params, "value"));
  std::vector<std::pair<TTableJoin*, TUID>> paths;
  for (const TSmallGroupedListItem& item : request.Items) {
    for (TTable* table : request.Application.MultiDataSet().GetTables()) {
      if (table->AttributeTree.Find(item.NodeId)) paths.emplace_back(&table->AsTableJoin("Cast failed"), item.Item.UID);
    }
  }
  for (const auto& [join, pathId] : paths) {
    if (join->GetPathInfo(pathId)) join->GetTableInfo(pathId).AutoHideAttrs = value;
  }
  return SettingsChanged(request);
}

std::string HideEmptyAttrsTask(TItemListRequest& request) {
  request.Updates.Include(ruSettings);
  for (const TSmallGroupedListItem& item : request.Items) {
    TTable* table = request.Application.GetTableOfListItem(item);
    if (!table) continue;
    // A copy of the list: every hidden item leaves a ghost, which joins the table.
    for (TTableItem* attribute : table->GetAttributes()) {
      if (attribute->TempAttributeFor == taNone && ShowsNoValue(*attribute)) attribute->SetAvailability(aaHidden);
    }
  }
  return "[]";
}

std::string SetNotSetAnonToNullTask(TItemListRequest& request) {
  for (const TSmallGroupedListItem& item : request.Items) {
    const TTable* table = request.Application.GetTableOfListItem(item);
    if (!table) continue;
    for (TTableItem* attribute : table->GetAttributes()) {
      auto* source = dynamic_cast<TAttributeDatasource*>(attribute);
      if (source && source->TempAttributeFor == taNone && source->FAnonymizeType == atNotset) {
        source->FAnonymizeType = atNULL;
      }
    }
  }
  return SettingsChanged(request);
}

}  // namespace DudizezAzevoz

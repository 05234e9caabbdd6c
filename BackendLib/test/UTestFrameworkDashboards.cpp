// The fixture's dashboards and dashboard items made and edited through the designer's store requests,
// and the checks that state what a test expects of the model as short lists of names.
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/requests/UTableTreeJson.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableJoin.h"
#include "datasources/UExcelReader.h"
#include "export/ULibXL.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "model/UNodeTree.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFramework.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

namespace DudizezAzevoz {

namespace {

void CheckSameList(TTester& tester, const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                   const std::string& message) {
  tester.Check(actual == expected, message + JoinWithComma(actual) + " != " + JoinWithComma(expected));
}

// A tree sent to the client, as the document that LoadNodeTree reads.
std::string ClientTreeDocument(TJSONArray& tree) { return R"({"root":)" + tree.GetJSON() + "}"; }

}  // namespace

std::string TTester::PositionName(TDashboardItemType position) {
  switch (position) {
    case dtTab:
      return "tab";
    case dtCenterPane:
      return "center";
    case dtLeftPane:
      return "left";
    case dtRightPane:
      return "right";
    case dtTopPane:
      return "top";
    case dtBottomPane:
      return "bottom";
  }
  LU_ASSERT_MSG(false, "All cases should be handled above");
  return {};
}

// --- Dashboards ---

void TTester::SendStoreTask(TApplication* application, TRequestParameters params, const std::string& parent,
                            const TUID& table) {
  if (!table.empty()) params["info"] = table.ToString();
  if (!parent.empty()) params["parent"] = NavInfoGroupReference(parent).GetJSON();
  Observe("HandleStoreRequest", params);
  application->HandleStoreRequest(params, FUpdates);
}

TDashboard* TTester::NewDashboard(TApplication* application, const std::string& name, const std::string& parent,
                                  const TUID& table) {
  SendStoreTask(application, {{"storeid", "navlist"}, {"task", "new"}, {"newtype", "niDashboard"}}, parent, table);
  TSetOfDashboards& dashboards = application->NavInfo().FDashboards;
  TDashboard* dashboard = dashboards.back().get();
  if (!name.empty()) {
    dashboard->InternalName = dashboards.MakeUniqueDashboardName(name, dashboard, false);
    dashboard->DisplayName = name;
  }
  return dashboard;
}

std::pair<TDashboardItemView*, TView*> TTester::CreateDashboardWithView(TApplication* application,
                                                                        const std::string& name,
                                                                        const std::string& parent, const TUID& table) {
  TApplication* app = ApplicationOr(application);
  const TUID tableUID = table.empty() ? app->MultiDataSet().GetGlobalTable()->UID() : table;
  TDashboard* dashboard = NewDashboard(app, name, parent, tableUID);
  // The native chart that a new dashboard brings goes first: the dashboard then holds only the item
  // "view1" that the tests address.
  dashboard->RemoveDashboardItem(dashboard->GetDashboardItems().front()->UID());
  SendStoreTask(app, {{"storeid", "dashboardItemList"}, {"task", "new"}, {"newtype", "view"}}, parent, tableUID);
  TDashboardItem* first = dashboard->GetDashboardItems().front();
  first->Name = "view1";
  return {lu::assert_cast<TDashboardItemView>(first), dashboard->GetViewItems().front()};
}

TDashboardItem* TTester::CreateDashboardWithItem(const std::string& kind, TApplication* application,
                                                 const std::string& name, const std::string& parent,
                                                 const TUID& table) {
  TApplication* app = ApplicationOr(application);
  const TUID tableUID = table.empty() ? app->MultiDataSet().GetGlobalTable()->UID() : table;
  TDashboard* dashboard = NewDashboard(app, name, parent, tableUID);
  dashboard->GetDashboardItems().front()->Name = "view1";
  SendStoreTask(app, {{"storeid", "dashboardItemList"}, {"task", "new"}, {"newtype", kind}}, parent, tableUID);
  const std::vector<TDashboardItem*> items = dashboard->GetDashboardItems();
  Check(items.size() >= 2, "unexpected nullptr");
  items[1]->Name = kind + "1";
  app->NavInfo().FDashboards.SetActiveDashboard(dashboard);
  return items[1];
}

TDashboardItemNativeChart* TTester::CreateDashboardWithNativeChart(const std::string& name, const std::string& parent,
                                                                   const TUID& table) {
  return lu::assert_cast<TDashboardItemNativeChart>(
      CreateDashboardWithItem("nativechart", nullptr, name, parent, table));
}

TDashboardItemProcessGraph* TTester::CreateDashboardWithProcessGraph(TApplication* application, const std::string& name,
                                                                     const std::string& parent, const TUID& table) {
  return lu::assert_cast<TDashboardItemProcessGraph>(
      CreateDashboardWithItem("processgraph", application, name, parent, table));
}

void TTester::ActivateDashboard(const std::string& name) {
  FApplication->NavInfo().FDashboards.SetActiveDashboard(FindDashboard(name));
}

TDashboard& TTester::ActiveDashboard() {
  TSetOfDashboards& dashboards = FApplication->NavInfo().FDashboards;
  const int32_t index = dashboards.GetActiveDashboardIndex();
  if (index < 0) throw std::runtime_error("Object is nullptr");
  return *dashboards[static_cast<std::size_t>(index)];
}

TDashboardItem* TTester::FindDashboardItem(const std::string& name) {
  TSetOfDashboards& dashboards = FApplication->NavInfo().FDashboards;
  const int32_t index = dashboards.GetActiveDashboardIndex();
  if (index < 0) return nullptr;
  for (TDashboardItem* item : dashboards[static_cast<std::size_t>(index)]->GetDashboardItems())
    if (item->Name == name) return item;
  return nullptr;
}

TJSONObject TTester::DashboardItemRef(const std::string& name) {
  TJSONObject object;
  TDashboardItem* item = FindDashboardItem(name);
  if (!item) return object;
  item->WriteJSON(object, false);
  for (const auto& element : ActiveDashboard().DashelTree) {
    if (element->Item.UID != item->UID()) continue;
    object.Add("nodeid", element->NodeId);
    break;
  }
  return object;
}

void TTester::SendDashboardItemTask(const TRequestParameters& params) {
  Observe("GetReplyDashboardItemStore", params);
  FApplication->GetReplyDashboardItemStore(params, FUpdates);
}

void TTester::NewItem(const std::string& kind, const std::string& name, const std::string& parent) {
  TRequestParameters params = {{"task", "new"}, {"newtype", kind}, {"name", name}};
  if (!parent.empty()) params["parent"] = DashboardItemRef(parent).GetJSON();
  SendDashboardItemTask(params);
}

void TTester::DuplicateDashboardItem(const std::string& name) {
  TJSONArray items;
  items.AddObject(DashboardItemRef(name));
  SendDashboardItemTask({{"task", "duplicate"}, {"items", items.GetJSON()}});
}

void TTester::DeleteDashboardItem(const std::string& name) {
  TJSONArray items;
  items.AddObject(DashboardItemRef(name));
  SendDashboardItemTask({{"task", "delete"}, {"items", items.GetJSON()}});
}

void TTester::ChangePosition(const std::string& name, const std::string& position) {
  TJSONArray items;
  items.AddObject(DashboardItemRef(name));
  SendDashboardItemTask({{"task", "changeposition"}, {"position", position}, {"items", items.GetJSON()}});
}

void TTester::DragDashboardItem(const std::string& source, const std::string& target, const std::string& dropKind) {
  const std::string sourceReference = DashboardItemRef(source).GetJSON();
  SendDashboardItemTask(
      {{"task", "Drag" + dropKind}, {"sourceObj", sourceReference}, {"targetObj", DashboardItemRef(target).GetJSON()}});
}

// --- List checks ---

void TTester::CheckLevelList(TView* view, const std::vector<std::string>& expected) {
  std::vector<std::string> captions;
  for (const TViewLevel* level : lu::assert_not_null(view)->GetLevels()) captions.push_back(level->GUICaption);
  CheckSameList(*this, captions, expected, "");
}

void TTester::CheckDashboardFilters(TApplication* application, const std::string& side,
                                    const std::vector<std::string>& expected) {
  TApplication* app = ApplicationOr(application);
  const size_t colon = side.find(':');
  Check(colon != std::string::npos && side.find(':', colon + 1) == std::string::npos, "");
  TDashboard* dashboard = app->NavInfo().FDashboards.FindDashboardByName(side.substr(0, colon));
  Check(dashboard != nullptr, "Dashboard not found");
  const std::string bar = side.substr(colon + 1);
  std::vector<std::string> names;
  if (bar == "right" || bar == "top") {
    for (const TControlRef& entry : (bar == "right" ? dashboard->FiltersRight : dashboard->FiltersTop).FiltersList)
      names.emplace_back(lu::assert_not_null(app->MultiDataSet().GetAttributeByUID(entry.UID))->ShortName());
  }
  CheckSameList(*this, names, expected, "filter list not the same: ");
}

void TTester::DashboardItemLines(TDashboard* dashboard, const TNodeTree& tree, const TUID& parent,
                                 std::vector<std::string>& lines) {
  for (const TSmallGroupedListItem* element : tree.Children(parent)) {
    if (element->NodeId == TUID::TreeRootId()) continue;
    TDashboardItem* item = lu::assert_not_null(dashboard->FindDashboardItem(element->Item.UID));
    const std::string line = item->Name + ":" + PositionName(item->Position);
    if (dynamic_cast<TDashboardItemContainer*>(item)) {
      lines.push_back("+" + line);
      DashboardItemLines(dashboard, tree, element->NodeId, lines);
      lines.push_back("-" + line);
    } else {
      lines.push_back(line);
    }
  }
}

void TTester::CheckDashboardItemList(TDashboard* dashboard, const std::vector<std::string>& expected) {
  Check(dashboard != nullptr, "Dashboard not found");
  // The element tree as the viewer receives it.
  TJSONArray json;
  dashboard->WriteJSON(json, TUID::TreeRootId());
  TNodeTree tree;
  LoadNodeTree(tree, ClientTreeDocument(json), lseLoadFrontEndJson, CurrentMajorFormatVersion);
  std::vector<std::string> lines;
  DashboardItemLines(dashboard, tree, TUID::TreeRootId(), lines);
  CheckSameList(*this, lines, expected, "dashboard-item list not the same: ");
}

void TTester::CheckExcelRow(const TExcelReadSheet& sheet, int32_t row, const std::vector<std::string>& expected,
                            const std::string& cellMessage) {
  for (size_t column = 0; column < expected.size(); ++column) {
    // A UID differs from run to run.
    if (expected[column] == "UIDSpecialCase") continue;
    CheckEqualText(TLibXLBook::ReadCell(sheet, static_cast<uint32_t>(row), static_cast<uint32_t>(column)),
                   expected[column], cellMessage);
  }
  CheckEqualNumber(static_cast<int32_t>(expected.size()), static_cast<int32_t>(sheet.LastColumn()),
                   "Number of columns does not match");
}

void TTester::ListAttributeTree(std::vector<std::string>& lines, TTable* table, TTable* current, const TNodeTree& tree,
                                const TUID& parent) {
  TMultiDataSet& dataSet = *table->MultiDataSet;
  for (const TSmallGroupedListItem* node : tree.Children(parent)) {
    switch (node->Type) {
      case glAttribute: {
        TTableItem* item = dataSet.GetAttributeByUID(node->Item.UID);
        if (item && item->Table() == table && item->Availability() != aaHidden && item->TempAttributeFor == taNone)
          lines.push_back(item->ListName());
        break;
      }
      case glAttributeGroup: {
        const std::string name = lu::assert_not_null(current->GetAttributeGroup(node->Item.UID))->Name;
        lines.push_back("+" + name);
        ListAttributeTree(lines, table, current, tree, node->NodeId);
        lines.push_back("-" + name);
        break;
      }
      case glSubTable: {
        const TTableLookupPathEntry* path = lu::assert_cast<TTableJoin>(current)->GetPathInfo(node->Item.UID);
        TTable* joined = dataSet.Tables.FindChecked(lu::assert_not_null(path)->TableName.UID);
        ListAttributeTree(lines, table, joined, tree, node->NodeId);
        break;
      }
      default:
        LU_ASSERT_MSG(false, "All cases should be handled above");
    }
  }
}

void TTester::CheckAttributeList(TTable* table, const std::vector<std::string>& expected) {
  Check(table != nullptr, "Table not found");
  table->MarkDuplicateNames();
  // The attribute tree as the client receives it.
  TJSONArray json;
  table->JsonAttributeTreeChecked(json, TUID::TreeRootId());
  TNodeTree tree;
  LoadNodeTree(tree, ClientTreeDocument(json), lseLoadFrontEndJson, CurrentMajorFormatVersion);
  std::vector<std::string> lines;
  ListAttributeTree(lines, table, table, tree, TUID::TreeRootId());
  CheckSameList(*this, lines, expected, "attribute list not the same: ");
}

std::vector<std::string> TTester::ListNavigation(TApplication* application, const TUID& parent) {
  const TNavInfo& navigation = ApplicationOr(application)->NavInfo();
  std::vector<std::string> lines;
  for (const TSmallGroupedListItem* node : navigation.FTree.Children(parent)) {
    if (node->Type == glDashboard) {
      lines.push_back(lu::assert_not_null(navigation.FindDashboard(node->Item.UID))->InternalName);
      continue;
    }
    const std::vector<std::string> children = ListNavigation(application, node->NodeId);
    if (node->Type == glNavinfoGroup) {
      const std::string name = lu::assert_not_null(navigation.FGroups.Find(node->Item.UID))->Name;
      lines.push_back("+" + name);
      lines.insert(lines.end(), children.begin(), children.end());
      lines.push_back("-" + name);
    } else {
      lines.insert(lines.end(), children.begin(), children.end());
    }
  }
  return lines;
}

void TTester::CheckDashboardList(TApplication* application, const std::vector<std::string>& expected) {
  CheckSameList(*this, ListNavigation(application, TUID::TreeRootId()), expected, "Dashboard list not the same: ");
}

std::vector<std::string> TTester::ListLevelsAndOverlays(TView* view, const TUID& parent, const TNodeTree& tree) {
  std::vector<std::string> lines;
  for (const TSmallGroupedListItem* node : tree.Children(parent)) {
    if (node->Type == glOverlay) {
      lines.push_back(lu::assert_not_null(view->FindOverlay(node->Item.UID))->Name);
    } else if (node->Type == glViewLevel) {
      for (const TViewLevel* level : view->GetLevels())
        if (level->UID() == node->Item.UID) lines.push_back(level->GUIUpdatesAttributeName);
      const std::vector<std::string> children = ListLevelsAndOverlays(view, node->NodeId, tree);
      lines.insert(lines.end(), children.begin(), children.end());
    }
  }
  return lines;
}

void TTester::CheckOverlayList(TView* view, const std::vector<std::string>& expected) {
  const std::unique_ptr<TNodeTree> tree = lu::assert_not_null(view)->BuildLevelTree();
  CheckSameList(*this, ListLevelsAndOverlays(view, TUID::TreeRootId(), *tree), expected, "Overlay list not the same: ");
}

void TTester::SetViewerAttribute(const std::string& name, bool on) {
  const size_t colon = name.find(':');
  Check(colon != std::string::npos && name.find(':', colon + 1) == std::string::npos, "");
  TTable* table = FApplication->MultiDataSet().GetTableByName(name.substr(0, colon));
  Check(table != nullptr, "FindAttr: Cannot find Table (" + name + ")");
  const int32_t index = table->IndexOfAttributeName(afPath, name.substr(colon + 1));
  Check(index >= 0, "FindAttr: Cannot find Attr (" + name + ")");
  TTableItem* item = table->AttributeAt(index);
  Check(item->Availability() != aaHidden, "FindAttr: Cannot find Attr (" + name + ")");
  auto& list = table->FViewerAttributesList;
  if (on) {
    list.emplace_back(item->UID(), std::string());
  } else {
    std::erase_if(list, [&](const auto& entry) { return entry.first == item->UID(); });
  }
}

void TTester::CheckViewerAttributeList(TTable* table, const std::vector<std::string>& expected) {
  std::vector<std::string> names;
  TMultiDataSet& dataSet = *lu::assert_not_null(table)->MultiDataSet;
  for (const auto& [uid, text] : table->FViewerAttributesList) {
    TTableItem* item = dataSet.GetAttributeByUID(uid);
    if (item && (item->Table() == table || uid == TUID::BrokenReference())) names.push_back(item->Name());
  }
  Check(names == expected,
        "view attribute list not the same: " + JoinWithComma(names) + " != \n" + JoinWithComma(expected));
}

std::unique_ptr<TApplication> TTester::CloneApplication(TApplication* source) {
  std::unique_ptr<TApplication> copy = lu::assert_not_null(source)->Clone();
  CopyLocaleAndNow(*source, *copy);
  return copy;
}

void CopyLocaleAndNow(TApplication& source, TApplication& target) {
  const auto* locale = source.GetTableItemLocale(NoDependencyTracking)->TypedInitializedOutput();
  target.GetTableItemLocale(NoDependencyTracking)->SetLocale(lu::assert_not_null(locale)->Language);
  const auto* moment = source.GetTableItemOverrideDateTime(NoDependencyTracking)->TypedInitializedOutput();
  target.SetOverrideDateTime(lu::assert_not_null(moment)->Moment);
}

}  // namespace DudizezAzevoz

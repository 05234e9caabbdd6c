// The designer's dashboard item store ("dashboardItemList"): the list of every dashboard with its items,
// and the tasks that create, rename, delete, duplicate, move, resize and reposition the items of the
// active dashboard.

#include "SysUtils.h"
#include "StringConvert.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UConvertToNewChart.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "rendering/URenderDashboardItem.h"
#include "service/UTaskTable.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UViewTaskItems.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Gives a tree element in the JSON form the front end reads, the same form for each element that
// Duplicate and DuplicateContainerChildren put into their reply.
std::string ElementJson(const TSmallGroupedListItem& node) {
  const TBXMLNodePtr element = MakeBXMLNode("root");
  // The node is const and tofromXML runs on a mutable object, so a copy is saved and the tree's
  // own element stays as it is.
  TSmallGroupedListItem copy = node;
  copy.tofromXML(TLoadSave(lseSaveFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                 element);
  TStringStream stream;
  WriteBXMLJSON(stream, element);
  return stream.TakeData();
}

// A JSON string as it is, any other value in its JSON text form.
std::string ValueText(const rapidjson::Value& value) {
  // Built with the explicit length, so a string that holds a NUL character is not cut off at it.
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // A number 240 comes out as the text 240, so SaveSizes reads a size the same way whether the
  // client sent it as a number or as a string.
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The result counts only when known is true; for any other word dtBottomPane is just a filler. The
// word "center" is not accepted here, because ChangePosition handles it as a swap before it calls
// this.
TDashboardItemType PositionOfWord(const std::string& word, bool& known) {
  known = true;
  if (word == "left") return dtLeftPane;
  if (word == "top") return dtTopPane;
  if (word == "right") return dtRightPane;
  if (word == "bottom") return dtBottomPane;
  known = false;
  return dtBottomPane;
}

// One request on the items of the active dashboard.
class TDashboardItemTasks {
 public:
  // Stores references only, so the application, the dashboard, the parameters and the update set
  // must outlive the object. It is meant for a single Run, since Duplicated keeps collecting over
  // the object's life.
  TDashboardItemTasks(TApplication& application, TDashboard& dashboard, const TRequestParameters& params,
                      TRequestUpdateSet& updates)
      : App(application), Nav(application.NavInfo()), Board(dashboard), Params(params), Updates(updates) {}

  std::string Run(const std::string& task);

 private:
  TApplication& App;
  TNavInfo& Nav;
  TDashboard& Board;
  const TRequestParameters& Params;
  TRequestUpdateSet& Updates;
  // Filled by Run from "items" before a task starts; the tasks read it and leave it unchanged.
  std::vector<TSmallGroupedListItem> Selection;
  // A node id of the dashboard's tree, not the UID of an item; set by Run and used by New.
  TUID ParentNodeId;
  // What "duplicate" answers, and the first copy's element.
  TJSONArray Duplicated;

  TSmallGroupedListItem Item(const std::string& name) const { return ParseListItem(RequestParameter(Params, name)); }
  TUID ParentOfNewItems() const;
  // Searches by the UID of the shown item, whereas NodeOf searches by the id of the tree node.
  // Null when the tree has no element for the item, which the callers check.
  TSmallGroupedListItem* ElementOf(const TUID& itemUID) const { return Board.DashelTree.FindNode(itemUID); }
  // The element a list item names by its node id.
  TSmallGroupedListItem* NodeOf(const TSmallGroupedListItem& item) const {
    return item.NodeId.empty() ? nullptr : Board.DashelTree.Find(item.NodeId);
  }

  // A change of the items is a change of the settings; the client's navigation and dashboard item lists
  // are sent on that flag too.
  void Changed() { Updates.Include(ruSettings); }
  void Reinitialize();
  void SaveSizes();
  void New();
  void ChangePosition();
  std::string Rename();
  std::string Duplicate();
  void DuplicateContainerChildren(const TDashboardItem& original, const TDashboardItem& copy);
  void Drag(const std::string& task);

  // The rows of UDashboardItemListTasks.def.
  std::string TaskReinitialize() {
    // The task table holds pointers of one type, a member without arguments that returns a string,
    // so tasks without a result are wrapped and answer with an empty string.
    Reinitialize();
    return "";
  }
  std::string TaskSaveSizes() {
    SaveSizes();
    return "";
  }
  std::string TaskNew() {
    New();
    return "";
  }
  std::string TaskChangePosition() {
    ChangePosition();
    return "";
  }
  std::string TaskConvertToNewChart() {
    // Items that show no view are passed over.
    for (const TSmallGroupedListItem& entry : Selection)
      if (auto* view = dynamic_cast<TDashboardItemView*>(Board.FindDashboardItem(entry.Item.UID))) ConvertToNewChart(*view);
    return "[]";
  }
  std::string TaskRename() { return Rename(); }
  std::string TaskDelete() {
    // A missing or unreadable "HasConfirmation" counts as false, so a removal counts as confirmed
    // only when the client says so.
    return Nav.AskRemoveitems(Selection, StrToBoolDef(RequestParameter(Params, "HasConfirmation"), false));
  }
  std::string TaskDuplicate() { return Duplicate(); }
  std::string TaskDrag() {
    // A member in the task table takes no arguments, so the task word is read again here; Drag
    // needs it as the mode of the tree move.
    Drag(RequestParameter(Params, "task"));
    return "";
  }
};

// Parses what the tasks share, finds the row of the task and calls its member. An unknown task
// gives an empty reply and marks no update.
std::string TDashboardItemTasks::Run(const std::string& task) {
  Selection = ParseSmallGroupedListItems(RequestParameter(Params, "items"));
  ParentNodeId = ParentOfNewItems();
  struct TTask {
    const char* Name;
    std::string (TDashboardItemTasks::*Member)();
    TRequestUpdate Marks;
  };
  // Each row of the included list expands to a name, a member pointer and an update mark; the
  // macro's fourth argument is dropped here. A new task therefore needs a row there and a member
  // in this class.
  static const TTask tasks[] = {
#define DASHBOARD_ITEM_LIST_TASK(name, member, marks, parameters) {name, &TDashboardItemTasks::member, marks},
#include "application/requests/UDashboardItemListTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) return "";
  // Marked before the task runs, so the mark is set even when the task finds nothing to change or
  // throws.
  Updates.Include(found->Marks);
  if (found->Marks == ruSettings) Changed();
  return (this->*found->Member)();
}

// Inside a container or under the named element; beside an item that holds no others.
TUID TDashboardItemTasks::ParentOfNewItems() const {
  // Gives a node id. For a parent that is a chart inside a container, the result is the
  // container's node, so the new item becomes the chart's neighbour.
  const std::string parent = RequestParameter(Params, "parent");
  if (parent.empty()) return TUID::TreeRootId();
  const TSmallGroupedListItem* node = NodeOf(ParseListItem(parent));
  // A node id the tree does not know puts the new item at the top level instead of failing the
  // request.
  if (!node) return TUID::TreeRootId();
  if (node->Type == glDashboardItem) {
    const TDashboardItem* item = Board.FindDashboardItem(node->Item.UID);
    // Parent.UID holds the parent's node id, although the field is called UID; Drag passes the
    // same field to DashelTree.Children.
    if (item && !item->IsContainer()) return node->Parent.UID;
  }
  return node->NodeId;
}

void TDashboardItemTasks::Reinitialize() {
  for (const TSmallGroupedListItem& selected : Selection) {
    const TDashboardItem* item = Board.FindDashboardItem(selected.Item.UID);
    // The item is dereferenced in the next statement, so a missing one is an assertion here, while
    // ChangePosition passes over it.
    LU_ASSERT_MSG(item != nullptr, "Object is nullptr");
    App.ReinitializeNativeChartItems(*item);
  }
}

// Reads "items" a second time as raw JSON, because it works from the members "itemid" and
// "defaultsize" of each element and not from Selection.
void TDashboardItemTasks::SaveSizes() {
  rapidjson::Document document;
  ParseJson(document, RequestParameter(Params, "items"), JsonExpectArray, false);
  for (const rapidjson::Value& element : document.GetArray()) {
    // An element without both members is passed over, and the sizes of the others are still
    // stored.
    if (!element.IsObject() || !element.HasMember("itemid") || !element.HasMember("defaultsize")) continue;
    TDashboardItem* item = Board.FindDashboardItem(TUID::FromString(ValueText(element["itemid"])));
    if (item) item->defaultSize = StrToInt32(ValueText(element["defaultsize"]));
  }
}

// Builds the item by "newtype" with the bottom pane as its first position, adds it under
// ParentNodeId and makes it the active item.
void TDashboardItemTasks::New() {
  const std::string info = RequestParameter(Params, "info");
  const TUID table = info.empty() ? TUID() : TUID::FromString(info);
  const std::string newType = RequestParameter(Params, "newtype");
  std::unique_ptr<TDashboardItem> made;
  if (newType == "view") {
    auto chart = std::make_unique<TDashboardItemView>(&Board, "New chart", dtBottomPane);
    // FView is reached through the typed pointer, so the view is set up before the item moves into
    // the base class pointer.
    App.CreateViewForNewItem(*chart->FView, table);
    made = std::move(chart);
  } else if (newType == "container") {
    made = std::make_unique<TDashboardItemContainer>(&Board, "New container", dtBottomPane);
  } else if (newType == "htmlexpression") {
    made = std::make_unique<TDashboardItemHTMLExpression>(&Board, "New HTML panel", dtBottomPane, table);
  } else if (newType == "nativechart") {
    made = std::make_unique<TDashboardItemNativeChart>(&Board, "New chart", dtBottomPane, table);
  } else if (newType == "processgraph") {
    auto graph = std::make_unique<TDashboardItemProcessGraph>(&Board, "New process graph", dtBottomPane, table);
    const std::vector<TUIDColor> defaults = GetProcessGraphPredefinedColors();
    // The settings below name the colours by UID, so the application is given the colours before
    // those references are stored.
    App.EnsureColors(defaults);
    TProcessGraphSettings& settings = *graph->Settings;
    // The order matters: the first predefined colour goes to MetricColor, the second to
    // ProcessAColor and so on.
    TLUColor* references[] = {&settings.MetricColor, &settings.ProcessAColor, &settings.ProcessBColor,
                              &settings.CompliantColor, &settings.AdditionalColor};
    // Stops at the shorter of the two lists. With three predefined colours, CompliantColor and
    // AdditionalColor keep the values they were built with.
    for (size_t i = 0; i < std::size(references) && i < defaults.size(); ++i)
      *references[i] = TLUColor{defaults[i].FUID, defaults[i].Name, 0xFF000000u, cmNormal};
    made = std::move(graph);
  } else {
    // An unknown type leaves before anything is added, so the dashboard and its active item stay
    // as they were.
    return;
  }
  // The dashboard takes ownership; the returned pointer is what the remaining steps work on, as
  // made is empty from here.
  TDashboardItem* item = Board.AddDashboardItem(std::move(made), ParentNodeId);
  Board.InitNewItemFilters(*item);
  Nav.SetActiveDashboardItem(item->UID());
  if (const std::string name = RequestParameter(Params, "name"); !name.empty()) item->Name = name;
  // The first item under a parent fills the centre. When the parent already has a centre item, the
  // new one stays in the bottom pane.
  if (Board.CountCenterPaneItems(ParentNodeId) == 0) item->Position = dtCenterPane;
}

void TDashboardItemTasks::ChangePosition() {
  const std::string word = RequestParameter(Params, "position");
  for (const TSmallGroupedListItem& selected : Selection) {
    TDashboardItem* item = Board.FindDashboardItem(selected.Item.UID);
    if (!item) continue;
    // A lone item takes the centre whatever word was sent.
    if (Board.Dashels.size() == 1) {
      item->Position = dtCenterPane;
      continue;
    }
    const TSmallGroupedListItem* element = ElementOf(item->UID());
    const TUID parent = element ? element->Parent.UID : TUID::TreeRootId();
    if (word == "center") {
      // A swap: the centre items take the item's old place.
      const TDashboardItemType old = item->Position == dtCenterPane ? TDashboardItemType(dtBottomPane) : item->Position;
      // An item on the left sends the centre items to the left. With several items selected under
      // one parent, each takes the centre from the one before, so the last one ends there.
      for (TDashboardItem* centre : Board.GetCenterPaneItems(parent)) centre->Position = old;
      // Must follow the loop: an item that was already in the centre can be among those just moved
      // away.
      item->Position = dtCenterPane;
      continue;
    }
    bool known = false;
    const TDashboardItemType position = PositionOfWord(word, known);
    // An unknown word leaves the position unchanged.
    if (known) item->Position = position;
  }
}

std::string TDashboardItemTasks::Rename() {
  const TSmallGroupedListItem selected = Item("item");
  const std::string name = RequestParameter(Params, "newname");
  // The dashboard itself can be named here too. It is tested first, because it is not looked up
  // among its own items, and its text is DisplayName rather than Name.
  if (selected.Item.UID == Board.UID()) {
    Board.DisplayName = name;
    return "[]";
  }
  TDashboardItem* item = Board.FindDashboardItem(selected.Item.UID);
  if (!item) throw lu::exception("Dashboard item not found");
  item->Name = name;
  return "[]";
}

// A selected UID is looked up as an item of the active dashboard first and as a whole dashboard
// second. The reply lists the tree elements of the copies.
std::string TDashboardItemTasks::Duplicate() {
  TUID firstNode;
  TUID firstElementItem;
  for (const TSmallGroupedListItem& selected : Selection) {
    if (TDashboardItem* original = Board.FindDashboardItem(selected.Item.UID)) {
      const TSmallGroupedListItem* element = ElementOf(original->UID());
      // Copied out of the element before AddDashboardItem changes the tree the element belongs to.
      const TUID parent = element ? element->Parent.UID : TUID::TreeRootId();
      std::unique_ptr<TDashboardItem> copy = CloneDashboardItem(*original);
      // The copied graph starts with its slider on the default edge metric, not on the one last
      // chosen in the original.
      if (auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(copy.get()))
        graph->Settings->SliderState.EdgeMetricType = graph->Settings->DefaultEdgeMetricType;
      copy->FiltersHeader.FiltersList.clear();
      // The copy goes under the same parent, where the original keeps the centre, so the copy
      // moves to the bottom pane.
      if (original->Position == dtCenterPane) copy->Position = dtBottomPane;
      TDashboardItem* added = Board.AddDashboardItem(std::move(copy), parent);
      if (const TSmallGroupedListItem* node = ElementOf(added->UID())) {
        Duplicated.AddRaw(ElementJson(*node));
        if (firstElementItem.empty()) firstElementItem = added->UID();
      }
      DuplicateContainerChildren(*original, *added);
      continue;
    }
    if (!Nav.FindDashboard(selected.Item.UID))
      throw lu::exception("Dashboard item or dashboard not found " + selected.Item.UID.ToString());
    // For a dashboard the copying is done by the navigation, which returns the new node or null
    // when there is none to report.
    if (const TSmallGroupedListItem* node = Nav.DuplicateNode(selected.Item.UID)) {
      Duplicated.AddRaw(ElementJson(*node));
      if (firstNode.empty()) firstNode = node->Item.UID;
    }
  }
  if (!firstNode.empty())
    if (TDashboard* dashboard = Nav.FindDashboard(firstNode)) Nav.FDashboards.SetActiveDashboard(dashboard);
  // With several copies the first one becomes active, not the last.
  if (!firstElementItem.empty()) Nav.SetActiveDashboardItem(firstElementItem);
  TJSONObject reply;
  reply.AddArray("DuplicatedItems", Duplicated);
  return reply.GetJSON();
}

// Depth first, each copy before the copies of its children; the children keep their panes.
void TDashboardItemTasks::DuplicateContainerChildren(const TDashboardItem& original, const TDashboardItem& copy) {
  // Ends the recursion at items that are not containers.
  if (!dynamic_cast<const TDashboardItemContainer*>(&original)) return;
  const TSmallGroupedListItem* from = ElementOf(original.UID());
  const TSmallGroupedListItem* into = ElementOf(copy.UID());
  if (!from || !into) return;
  const TUID intoNode = into->NodeId;
  // The children are collected before the first copy is added, because adding copies changes the
  // tree that is being read.
  std::vector<TDashboardItem*> children;
  for (const TSmallGroupedListItem* child : Board.DashelTree.Children(from->NodeId))
    if (TDashboardItem* item = Board.FindDashboardItem(child->Item.UID)) children.push_back(item);
  for (TDashboardItem* child : children) {
    TDashboardItem* added = Board.AddDashboardItem(CloneDashboardItem(*child), intoNode);
    added->FiltersHeader.FiltersList.clear();
    if (const TSmallGroupedListItem* node = ElementOf(added->UID())) Duplicated.AddRaw(ElementJson(*node));
    // For a container with a chart and an inner container holding one more chart, the reply gets
    // the outer copy, the chart, the inner container and then its chart.
    DuplicateContainerChildren(*child, *added);
  }
}

// Moves the element in the tree, then repairs the panes so that the old parent keeps a centre item
// and the new parent does not gain a second one.
void TDashboardItemTasks::Drag(const std::string& task) {
  const TSmallGroupedListItem source = Item("sourceObj");
  const TSmallGroupedListItem target = Item("targetObj");
  const TDashboardItem* targetItem = Board.FindDashboardItem(target.Item.UID);
  const bool intoContainer = dynamic_cast<const TDashboardItemContainer*>(targetItem) != nullptr;
  const TSmallGroupedListItem* element = NodeOf(source);
  if (!element) throw lu::exception("Object is nullptr");
  // Taken as copies before the move, since moving the node changes its parent and can rearrange
  // the tree.
  const TUID oldParent = element->Parent.UID;
  const TUID sourceNode = element->NodeId;
  const TUID sourceItem = element->Item.UID;
  const TSmallGroupedListItem* targetElement = NodeOf(target);
  // A target outside the tree is the tree's own refusal.
  TUID targetNode = targetElement ? targetElement->NodeId : target.NodeId;
  std::string mode = task;
  // Only a container takes items inside. A drop onto anything else goes to the tree as a DragAfter
  // on the root.
  if (!intoContainer && task == "DragOver") {
    targetNode = TUID::TreeRootId();
    mode = "DragAfter";
  }
  // The tree refuses a move into the node's own subtree: the node then keeps its parent.
  Board.DashelTree.DragNode(sourceNode, targetNode, mode);
  Board.VisibleItemsStale = true;
  // When the centre item A is dragged away from B and C, B as the first child left takes the
  // centre. A parent left empty needs no repair.
  if (Board.CountCenterPaneItems(oldParent) == 0) {
    const std::vector<TSmallGroupedListItem*> left = Board.DashelTree.Children(oldParent);
    if (!left.empty())
      if (TDashboardItem* first = Board.FindDashboardItem(left.front()->Item.UID)) first->Position = dtCenterPane;
  }
  const TSmallGroupedListItem* moved = Board.DashelTree.Find(sourceNode);
  // The count includes the moved item: a centre item dropped beside another centre item gives 2
  // and goes to the bottom pane. An item from the left pane dropped beside one centre item gives 1
  // and keeps its pane.
  if (moved && Board.CountCenterPaneItems(moved->Parent.UID) > 1)
    if (TDashboardItem* item = Board.FindDashboardItem(sourceItem)) item->Position = dtBottomPane;
}

}  // namespace

std::string TApplication::GetReplyDashboardItemStore(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  // Answered before the active dashboard is asked for, so the list can be read when none is
  // active.
  if (task == "getAllList") {
    TJSONArray list;
    for (const std::unique_ptr<TDashboard>& dashboard : NavInfo().FDashboards) {
      if (!dashboard) continue;
      const TSmallGroupedListItem* node = NavInfo().FTree.FindNode(dashboard->UID());
      // A dashboard without a navigation node is still listed, with an empty node id.
      dashboard->WriteJSON(list, node ? node->NodeId : TUID());
    }
    return list.GetJSON();
  }
  // An empty reply means that the task was not answered there, and the request goes on to the item
  // tasks.
  if (std::string reply = HandleCutCopyPaste(params, updates); !reply.empty()) return reply;
  TDashboard* dashboard = NavInfo().FDashboards.ActiveDashboard;
  if (!dashboard) throw lu::exception("Object is nullptr");
  TDashboardItemTasks tasks(*this, *dashboard, params, updates);
  return tasks.Run(task);
}

// Finds the renders that draw this item and reinitializes the table items they depend on.
void TApplication::ReinitializeNativeChartItems(const TDashboardItem& item) {
  // The native-chart renders sit among the table items of every table.
  std::vector<TRenderDashboardItem*> renders;
  for (TTable* table : MultiDataSet().GetTables())
    for (int32_t i = 0; i < table->AttributeCount(); ++i)
      if (auto* render = dynamic_cast<TRenderDashboardItem*>(table->AttributeAt(i)))
        if (render->TypeName() == "RenderNativeChart") renders.push_back(render);
  // The walk over the tables is finished before the first table item is reinitialized.
  for (TRenderDashboardItem* render : renders) {
    if (render->DashboardItemUID() != item.UID()) continue;
    // A dependency that the data set no longer holds gives null here and is passed over.
    for (const TUID& uid : render->AllDependencies())
      if (TTableItem* used = MultiDataSet().GetAttributeByUIDNoCreate(uid)) ReinitializeTableItem(*used, 1);
  }
}

}  // namespace DudizezAzevoz

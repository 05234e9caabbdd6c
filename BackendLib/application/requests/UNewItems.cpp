// New items of the designer's table and attribute tree: the creating tasks, the two-step new attribute
// (a template first, then "AddNewAttribute"), the one road every new table item takes into its table,
// and the view a new chart starts with.

#include "UTextHelpers.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "application/requests/UItemListTasks.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMap.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/USetOfDashboards.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "data/UTablePersistent.h"
#include "data/UTableSystem.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UUIDColor.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Beyond these counts of distinct values a map of every value would be too large to edit: the map
// bins instead.
constexpr int32_t MaxIdentityMapTextValues = 20000;
// Limit for a source of any type but text. The comparison is strict: a numeric source with 1000
// distinct values still gets a map of every value, one with 1001 is binned.
constexpr int32_t MaxIdentityMapOtherValues = 1000;
constexpr int32_t BinnedMapCategories = 100;

// The expression language's reference to an attribute by its UID.
std::string AttributeReferenceExpression(const TUID& uid) {
  // Character 27 is the escape character that frames the UID. For a UID u the result is ESC, "A",
  // u, ESC, "AA"; the expression text holds no name, so the reference rests on the UID alone.
  const char escape = 27;
  return std::string(1, escape) + "A" + uid.ToString() + std::string(1, escape) + "AA";
}

// Turns a list item into JSON text by saving it into an XML node and writing that node out as
// JSON. The save runs on a copy, so the caller's item stays untouched.
std::string ListItemJson(const TSmallGroupedListItem& item) {
  const TBXMLNodePtr element = MakeBXMLNode("root");
  TSmallGroupedListItem copy = item;
  copy.tofromXML(TLoadSave(lseSaveFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                 element);
  TStringStream stream;
  WriteBXMLJSON(stream, element);
  return stream.TakeData();
}

// Subtables count as table nodes too. The callers use this to place new things at the root of the
// attribute tree, because a table's own node is no position inside that tree.
bool IsTableNode(const TSmallGroupedListItem& item) { return item.Type == glTable || item.Type == glSubTable; }

// The creating tasks on one request of the table tree.
class TNewItemTasks {
 public:
  // Keeps references into the request and copies nothing, so an object of this class must not
  // outlive the request it was made from.
  explicit TNewItemTasks(TItemListRequest& request)
      : App(request.Application), Params(request.Params), Updates(request.Updates), Items(request.Items),
        Item(request.Item) {}

  std::string NewGroup();
  std::string NewFilters();
  std::string NewAction();
  std::string NewAttribute();
  std::string NewTableGroup();
  std::string NewTable();

 private:
  TApplication& App;
  const TRequestParameters& Params;
  TRequestUpdateSet& Updates;
  // The whole selection, possibly empty; the group, filter and table group tasks walk it. The
  // action, attribute and table tasks read the single Item instead.
  const std::vector<TSmallGroupedListItem>& Items;
  const TSmallGroupedListItem& Item;

  std::string NewSelector();
  // Gives null for a kind it doesn't know; base may be null when the request points at no item.
  std::unique_ptr<TTableItem> NewAttributeTemplate(const std::string& kind, TTable& table, TTableItem* base);
};

// Groups the selected items per table. With A and B of table T and C of table U selected, A
// creates a group in T, A and B are dragged into it, and C creates a second group in U. The
// settings update is requested even if the selection is empty.
std::string TNewItemTasks::NewGroup() {
  Updates.Include(ruSettings);
  // The group made for the first selected item of each table; the table's other items join it.
  std::map<TTable*, TAttributeGroup*> groups;
  for (const TSmallGroupedListItem& selected : Items) {
    const TApplication::TListItemContext context = App.GetListItemContext(selected, 1);
    if (context.Item) {
      TTable* table = context.Table;
      // A reference into the map: a table seen for the first time gets a null entry here, and the
      // assignment below fills that entry for the table's later items.
      TAttributeGroup*& group = groups[table];
      if (!group) {
        auto made = std::make_unique<TAttributeGroup>();
        made->FUID = TUID::CreateUnique();
        made->Name = "New group";
        // Taken before the move, since the unique_ptr is null afterwards while the map still needs
        // the group.
        group = made.get();
        table->AddAttributeGroup(std::move(made), context.NodeId, 1);
      }
      // Both nodes are looked up by UID after the group has entered the tree. If either isn't
      // found, the item stays where it is.
      const TSmallGroupedListItem* groupNode = table->AttributeTree.FindNode(group->UID());
      const TSmallGroupedListItem* itemNode = table->AttributeTree.FindNode(context.Item->UID());
      if (groupNode && itemNode) table->AttributeTree.DragNode(itemNode->NodeId, groupNode->NodeId, "DragOver");
    } else if (context.Table) {
      // A selected node that resolves to a table but to no item gets a group of its own. It isn't
      // entered in the map, so selecting a table node and one of its attributes yields two groups.
      auto made = std::make_unique<TAttributeGroup>();
      made->FUID = TUID::CreateUnique();
      made->Name = "New group";
      context.Table->AddAttributeGroup(std::move(made), IsTableNode(selected) ? TUID::TreeRootId() : context.NodeId,
                                       0);
    }
  }
  return "[]";
}

// Needs a non-empty selection because it reads the front item; NewFilters has returned by then for
// an empty one. The first item decides the table, and selected items not found in that table are
// left out: with two items of it and one of another table, two become available.
std::string TNewItemTasks::NewSelector() {
  const TApplication::TListItemContext context = App.GetListItemContext(Items.front(), 0);
  auto selector = std::make_unique<TControlSelector>(context.Table);
  std::vector<TUID> available;
  for (const TSmallGroupedListItem& selected : Items)
    if (context.Table->FindAttributeByUID(selected.Item.UID, loSearchCurrentTableOnly))
      available.push_back(selected.Item.UID);
  selector->SetAvailableAttributes(available, {});
  TControlSelector* added = selector.get();
  App.AddNewItemToTable(std::move(selector), Items.front(), 0);
  // Naming waits until the selector is in a table. AddNewItemToTable detaches the item first and
  // may choose another table than the context's, so the unique name has to be sought through
  // added->Table().
  added->SetDisplayName("New selector");
  added->Table()->MakeUniqueAttributeName(added, "FilterNew_selector");
  return added->InfoToJSON().GetJSON();
}

// Creates one control per selected item and answers with the JSON of the last one; "Switch"
// instead makes a single selector for the whole selection.
std::string TNewItemTasks::NewFilters() {
  const std::string filterType = RequestParameter(Params, "filtertype");
  // This comes before the type check, so an empty selection answers "[]" even for an unknown type.
  // It also guarantees that the loop below runs at least once and that last is set.
  if (Items.empty()) {
    Updates.Include(ruSettings);
    return "[]";
  }
  // The client's name is checked here: an unknown one would reach the factory's assertion.
  const std::vector<std::string_view> known = ControlTypeNames();
  if (std::find(known.begin(), known.end(), filterType) == known.end()) {
    std::string names;
    for (const std::string_view name : known) names.append(names.empty() ? "" : ", ").append(name);
    throw lu::exception("Control type not known: " + filterType + ". Known types: " + names);
  }
  // Recorded after the type check, so a refused type asks for no update.
  Updates.Include(ruSettings);
  if (filterType == "Switch") return NewSelector();
  TTableItemControl* last = nullptr;
  for (const TSmallGroupedListItem& selected : Items) {
    const TApplication::TListItemContext context = App.GetListItemContext(selected, 0);
    std::unique_ptr<TTableItemControl> control = CreateControlByTypeName(filterType, context.Table);
    // A control made on an action is told to execute it. The action's UID is also set as the
    // control's attribute in the next step; without an item that attribute is an empty UID.
    if (auto* action = dynamic_cast<TTableItemAction*>(context.Item)) control->FExecuteAction = {{action->UID(), ""}};
    control->SetAttribute({{context.Item ? context.Item->UID() : TUID(), ""}});
    TTableItemControl* added = control.get();
    App.AddNewItemToTable(std::move(control), selected, 0);
    const std::string displayName = context.Item ? context.Item->FullDisplayName() : "New filter";
    added->SetDisplayName(displayName);
    GiveNewControlName(*added, displayName);
    // A mismatch of data types is logged and nothing more: the control stays in its table. Items
    // outside this application's own data set aren't checked.
    if (context.Item && context.Item->Table() && context.Item->Table()->MultiDataSet == &App.MultiDataSet() &&
        !added->AcceptsDataType(context.Item->DataType()))
      Log("Warning: Attribute '" + context.Item->ListName() + "' has data type '" +
          enums::EnumName(context.Item->DataType()) + "' which is not a valid input data type for control '" +
          added->ListName() + "'.");
    last = added;
  }
  return last->InfoToJSON().GetJSON();
}

std::string TNewItemTasks::NewAction() {
  Updates.Include(ruSettings);
  const TApplication::TListItemContext context = App.GetListItemContext(Item, 0);
  auto action = std::make_unique<TTableItemAction>(context.Table);
  action->SetDisplayName("New Action");
  action->SetName("New Action");
  // Kept because AddNewItemToTable takes the ownership and returns nothing, while the reply needs
  // the item.
  TTableItemAction* added = action.get();
  App.AddNewItemToTable(std::move(action), Item, 0);
  return added->InfoToJSON().GetJSON();
}

// Builds an attribute of the requested kind for the table without adding it there. Metric and
// datasource ignore base; the other kinds take it as their input, and without it start with an
// empty expression, an empty input or a general name.
std::unique_ptr<TTableItem> TNewItemTasks::NewAttributeTemplate(const std::string& kind, TTable& table,
                                                                TTableItem* base) {
  if (kind == "metric") {
    auto metric = std::make_unique<TTableItemMetric>(&table);
    metric->SetDisplayName("New metric");
    return metric;
  }
  if (kind == "datasource") {
    auto attribute = std::make_unique<TAttributeDatasource>(&table);
    attribute->SetDisplayName("New attribute");
    return attribute;
  }
  if (kind == "expression" || kind == "invariant") {
    auto expression = std::make_unique<TAttributeExpression>(&table);
    expression->SetExpression(base ? AttributeReferenceExpression(base->UID()) : "");
    expression->SetDisplayName("New expression attribute");
    if (kind == "invariant") {
      // The template is in no table: there is nothing whose references a change would have to follow.
      expression->FAvailability = aaPrivate;
      expression->SetInvariantType(itError);
    }
    return expression;
  }
  if (kind == "map") {
    auto map = std::make_unique<TAttributeMap>(&table);
    TClusterEngine& engine = map->ClusterEngine();
    engine.SetInputAttribute(base);
    TClusterEngineTypes mapKind = cetIdentity;
    if (base) {
      // The source must be initialised before its distinct values are counted for the choice of
      // the map kind.
      if (!base->Initialized()) base->Initialize();
      // Text with 20000 distinct values stays an identity map; with 20001 it becomes an
      // equal-bin-size map of 100 categories. Without a source the map stays an identity map.
      const int32_t limit = base->DataType() == adtString ? MaxIdentityMapTextValues : MaxIdentityMapOtherValues;
      if (base->UniqueValueCount() > limit) {
        mapKind = cetEqualBinSize;
        engine.CategoryCount = BinnedMapCategories;
      }
    }
    // The kind and the category count are settled before this call.
    engine.Instantiate(mapKind);
    map->SetDisplayName(base ? base->DisplayName() + " map" : "New map");
    return map;
  }
  if (kind == "datebin") {
    auto bin = std::make_unique<TAttributeBin>(&table);
    bin->SetInputAttribute({{base ? base->UID() : TUID(), ""}});
    bin->SetDisplayName(base ? base->DisplayName() + " binning" : "New binning");
    return bin;
  }
  return nullptr;
}

// First step of a new attribute: the template is written into the reply and destroyed on return,
// so no table changes and no update is requested. HandleNewItemRequest does the adding when the
// data comes back.
std::string TNewItemTasks::NewAttribute() {
  const TApplication::TListItemContext context = App.GetListItemContext(Item, 0);
  std::unique_ptr<TTableItem> item =
      NewAttributeTemplate(RequestParameter(Params, "filtertype"), *context.Table, context.Item);
  // An unknown kind gives an empty answer rather than an exception.
  if (!item) return "";
  // This UID identifies the template in the reply. AddNewItemToTable replaces it later, with a
  // fresh one or with that of a ghost.
  item->AssignNewUID();
  // On a ghost the new attribute proposes the removed item's name, so that it would take its place.
  std::string name = item->DisplayName();
  if (auto* ghost = dynamic_cast<TTableItemGhost*>(context.Item)) name = std::string(ghost->ShortName());
  item->SetDisplayName(name);
  item->SetName(item->DisplayName());
  TJSONObject reply;
  // AddRaw takes text that is already JSON, hence its use for the two serialised parts.
  reply.AddRaw("sourceitem", ListItemJson(Item));
  reply.AddRaw("data", TableItemToJsonText(*item, lseSaveFrontEndJson));
  reply.AddObject("tableitem", context.Table->InfoJson());
  return reply.GetJSON();
}

// Creates the group at the root, moves it behind the first selected node, then drags the selected
// tables into it. Subtables and other node types in the selection stay where they are.
std::string TNewItemTasks::NewTableGroup() {
  Updates.Include(ruSettings);
  TMultiDataSet& dataSet = App.MultiDataSet();
  TUID parent = TUID::TreeRootId();
  TTableGroup* group = dataSet.AddTableGroup(parent);
  // Held as a copy, so the drags below don't depend on a pointer to a tree node.
  const TUID groupNode = dataSet.TableTree.FindNode(group->UID())->NodeId;
  // The group must be placed before the tables move: the first selected node may itself be a
  // table, and once dragged into the group it no longer marks the original position.
  if (!Items.empty())
    if (const TSmallGroupedListItem* first = dataSet.TableTree.Find(Items.front().NodeId))
      dataSet.TableTree.DragNode(groupNode, first->NodeId, "DragAfter");
  for (const TSmallGroupedListItem& selected : Items) {
    if (selected.Type != glTable) continue;
    if (dataSet.TableTree.Find(selected.NodeId)) dataSet.TableTree.DragNode(selected.NodeId, groupNode, "DragOver");
  }
  return "[]";
}

// Chooses a place and a type, then adds the table. On a table group's node the place is that node
// with mode 0, on a table it is the table's node with mode 1, and otherwise it is the root.
std::string TNewItemTasks::NewTable() {
  TMultiDataSet& dataSet = App.MultiDataSet();
  TUID position = TUID::TreeRootId();
  int32_t dragMode = 0;
  TTable* itemTable = App.GetTableOfListItem(Item);
  if (App.GetTableGroupOfListItem(Item) && dataSet.TableTree.Find(Item.NodeId)) {
    position = Item.NodeId;
  } else if (itemTable) {
    if (const TSmallGroupedListItem* node = dataSet.TableTree.FindNode(itemTable->UID())) {
      position = node->NodeId;
      dragMode = 1;
    }
  }
  const std::string newType = RequestParameter(Params, "newtype");
  std::unique_ptr<TTable> table;
  if (newType == "generic") {
    auto generic = std::make_unique<TTableDatasourceGeneric>();
    generic->TableScope = dsServer;
    table = std::move(generic);
  } else if (newType == "join") {
    auto join = std::make_unique<TTableJoin>();
    // The starting text names the table the request points at, or the global table if there is
    // none. For a table named Sales it reads "//Sales where true".
    const TTable* joined = itemTable ? itemTable : dataSet.GetGlobalTable();
    join->FJoinExpression.SetText("//" + joined->Name() + " where true");
    table = std::move(join);
  } else if (newType == "persistent") {
    auto persistent = std::make_unique<TTablePersistent>();
    persistent->FLiveData = true;
    table = std::move(persistent);
  } else if (newType == "authentication") {
    auto system = std::make_unique<TTableSystem>();
    system->FLiveData = true;
    table = std::move(system);
  } else if (newType == "global") {
    table = std::make_unique<TTableGlobal>();
  } else {
    // Thrown before the update is recorded and before the data set is touched, so an invalid type
    // changes nothing.
    throw lu::exception("Error: Invalid table type " + newType + ".");
  }
  Updates.Include(ruSettings);
  table->FUID = TUID::CreateUnique();
  TTable* added = dataSet.AddTable(std::move(table), position, dragMode);
  // Join and global tables have no data set of their own to load.
  if (auto* loaded = dynamic_cast<TTableDataSet*>(added)) loaded->LoadData();
  return added->InfoJson().GetJSON();
}

}  // namespace

// Each of these entry points builds a task object that lives for the one call.
std::string NewGroupTask(TItemListRequest& request) { return TNewItemTasks(request).NewGroup(); }
std::string NewFiltersTask(TItemListRequest& request) { return TNewItemTasks(request).NewFilters(); }
std::string NewActionTask(TItemListRequest& request) { return TNewItemTasks(request).NewAction(); }
std::string NewAttributeTask(TItemListRequest& request) { return TNewItemTasks(request).NewAttribute(); }
std::string NewTableGroupTask(TItemListRequest& request) { return TNewItemTasks(request).NewTableGroup(); }
std::string NewTableTask(TItemListRequest& request) { return TNewItemTasks(request).NewTable(); }

// Every path hands the item on to a table: it either replaces a matching ghost or is added as a
// new attribute. Callers that still need the item keep a raw pointer from before the call.
void TApplication::AddNewItemToTable(std::unique_ptr<TTableItem> item, const TSmallGroupedListItem& listItem,
                                     int32_t mode) {
  const TListItemContext context = GetListItemContext(listItem, mode);
  TTable* table = context.Table;
  TUID position = context.NodeId;
  // A table named by the item itself wins over the one of the list item. The position then falls
  // back to the root, since the node belongs to the other table's tree.
  if (TTable* named = MultiDataSet().Tables.Find(item->FTableId.UID); named && named != table) {
    table = named;
    position = TUID::TreeRootId();
  }

  // The broken-reference ghost stands for every lost reference at once: it is never taken over.
  const TUID& listed = listItem.Item.UID;
  // The search covers the whole data set, so the ghost may live in a different table than the one
  // chosen above. That is why the replacement works on the ghost's own table.
  TTableItem* found = listed == TUID::BrokenReference() ? nullptr : table->MultiDataSet->GetAttributeByUID(listed);
  if (auto* ghost = dynamic_cast<TTableItemGhost*>(found ? found->ResolveForTable(0, nullptr) : nullptr)) {
    if (ghost->Category() == item->Category()) {
      TTable* ghostTable = ghost->Table();
      item->SetTable(nullptr);
      // Taking over the ghost's UID lets references to that UID lead to the new item. This path
      // returns early, so the availability settings and the initialisation below don't apply to
      // it.
      item->SetUID(ghost->UID());
      ghostTable->ReplaceAttributeAndDelete(std::move(item), ghostTable->IndexOfAttribute(ghost), true);
      return;
    }
    Log("Warning: Wrong ghost type to resurrect.");
  }

  item->SetTable(nullptr);
  if (Settings.AddNewAttributesAsPrivate) item->SetAvailability(aaPrivate);
  // Must follow the private setting to override it: in a global table the new item ends up public
  // even if new attributes are to be private.
  if (table->IsGlobal()) item->SetAvailability(aaPublic);

  if (IsTableNode(listItem) || !table->AttributeTree.Find(position)) position = TUID::TreeRootId();
  // Mode 1 puts the item behind the listed node. On an attribute group, or at the root, mode 0 is
  // used instead.
  const bool after = position != TUID::TreeRootId() && listItem.Type != glAttributeGroup;
  // Whatever UID the item came with, such as its template's, is replaced here.
  item->SetUID(TUID::CreateUnique());
  TTableItem* added = table->AddAttributeWithNode(std::move(item), true, true, position, after ? 1 : 0);
  // While the document isn't opened yet, the item is left uninitialised.
  if (Opened && !added->Initialized()) added->Initialize();
}

// Second step of a new attribute: rebuilds the item from the client's edited data, adds it, and
// replies with the result.
std::string TApplication::HandleNewItemRequest(const TRequestParameters& params) {
  const TSmallGroupedListItem onItem = ParseListItem(RequestParameter(params, "onitem"));
  const TListItemContext context = GetListItemContext(onItem, 0);
  std::unique_ptr<TTableItem> item =
      TableItemFromXMLString(RequestParameter(params, "data"), context.Table, lseLoadFrontEndJson);
  item->SetTable(context.Table);
  item->SetTable(nullptr);
  // Checked before the item is added, so a blank name, including one of spaces, leaves the table
  // as it was.
  if (Trim(item->DisplayName()).empty()) throw lu::exception("The display name can't be empty.");
  TTableItem* added = item.get();
  AddNewItemToTable(std::move(item), onItem, 0);
  // Done once the item sits in its final table, and before the reply is built, so that the reply
  // carries the resulting name.
  added->SetUniqueName(std::string(added->ShortName()));
  TJSONObject reply;
  reply.AddObject("newitem", added->InfoToJSON());
  reply.AddRaw("attrdata", TableItemToJsonText(*added, lseSaveFrontEndJson));
  return reply.GetJSON();
}

// Prepares a view on the given table. If that UID finds none, it takes the active dashboard item's
// table, then the data set's first table, and finally the global table.
void TApplication::CreateViewForNewItem(TView& view, const TUID& tableUID) {
  view.SetModel(this);
  TMultiDataSet& dataSet = MultiDataSet();
  TTable* table = dataSet.Tables.Find(tableUID);
  if (!table) table = GetActiveDashboardItemTable(NoDependencyTracking);
  if (!table) {
    const std::vector<TTable*> tables = dataSet.GetTables();
    table = tables.empty() ? dataSet.GetGlobalTable() : tables.front();
  }
  view.FUID = TUID::CreateUnique();
  // This setting stands if there is no quick-start view to copy; otherwise Assign is followed by
  // setting it again.
  view.Settings.TableName = {{table->UID(), ""}};

  // The catalogue's first view, whichever dashboard holds it: in the built-in one, the bar chart.
  const std::vector<TView*> quickstartViews = QuickstartApplication().NavInfo().FDashboards.GetAllViewItems();
  if (!quickstartViews.empty()) {
    const TView& quickstart = *quickstartViews.front();
    view.Assign(quickstart, lamKeepBinning);
    view.Settings.Color = quickstart.Settings.Color;
    view.Settings.UserSizeAttribute = {};
    // The quick-start view names no table of this application.
    view.Settings.TableName = {{table->UID(), ""}};
  }
  // Clears the attribute of every level but the last: with three levels, 0 and 1 are cleared; with
  // one level or none, nothing is.
  for (int32_t i = 0; i + 1 < view.LevelCount(); ++i) view.GetLevel(i)->SetGUIAttribute({});
  EnsureColors(GetPredefinedColorsForView(view));
}

}  // namespace DudizezAzevoz

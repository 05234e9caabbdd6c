// The designer's drag and drop between its lists: tables and table groups in the table tree, attributes,
// attribute groups and sub-tables in a table's attribute tree, colours in the colour tree, and the drags
// out of the level list, the node-information columns, the filter lists and a view's colour slot, which
// remove what was dragged.

#include "application/requests/UDragDrop.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UNodeTree.h"
#include "storage/UGroupedList.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewTaskItems.h"

#include <string>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// Item resolution of a list-item context: a sub-table stands for itself, anything else for what it shows.
constexpr int32_t KeepItems = 0;
constexpr int32_t ResolveItems = 1;

int32_t ResolutionFor(const TSmallGroupedListItem& item) { return item.Type == glSubTable ? KeepItems : ResolveItems; }

// Both nodes are checked before the move, so that a drop naming a node the tree lacks changes nothing
// (the tree's own move takes a missing source for a broken invariant).
void MoveInTree(TNodeTree& tree, const TUID& source, const TUID& target, const std::string& task) {
  if (!tree.Find(source)) throw lu::exception("sourceObj not found");
  if (!tree.Find(target)) throw lu::exception("targetObj not found");
  tree.DragNode(source, target, task);
}

// A colour never holds other nodes: dropped onto a colour, the node lands after it.
void DragInColorTree(TColorManager& colors, const TSmallGroupedListItem& source, const TSmallGroupedListItem& target,
                     std::string task) {
  if (target.Type == glColor && task == "DragOver") task = "DragAfter";
  if (!colors.ColorTree.Find(source.NodeId)) throw lu::exception("sourceObj not found");
  colors.ColorTree.DragNode(source.NodeId, target.NodeId, task);
}

// An attribute is never a child of an attribute, a table never a child of a table, and what is dropped
// onto a sub-table goes after it.
std::string AdjustedTask(const std::string& task, const TSmallGroupedListItem& source,
                         const TSmallGroupedListItem& target) {
  if (task != "DragOver") return task;
  const bool afterTarget = target.Type == glAttribute ||
                           (target.Type == glTable && (source.Type == glTable || source.Type == glTableGroup)) ||
                           (target.Type == glSubTable && (source.Type == glAttribute || source.Type == glSubTable));
  return afterTarget ? "DragAfter" : task;
}

// What a drag names: the dragged object as the client sent it and as parsed, where it was dropped, and
// the task.
struct TDrag {
  const std::string& SourceText;
  const TSmallGroupedListItem& Source;
  const TSmallGroupedListItem& Target;
  const std::string& Task;
};

// A list that a drag starts from, matched exactly by its store name, and what the drop does.
struct TDragStore {
  std::string_view Name;
  void (*Drop)(TApplication& application, const TDrag& drag, TRequestUpdateSet& updates);
};

// Dragged out of the node-information columns: the column goes.
void DropNodeInfoColumn(TApplication& application, const TDrag& drag, TRequestUpdateSet&) {
  TTableItem* column = application.MultiDataSet().GetAttributeByUID(drag.Source.Item.UID);
  if (!column) return;
  TTable* table = column->Table();
  if (table && table->IsGlobal()) table = application.GetActiveDashboardItemTable(NoDependencyTracking);
  if (!table) return;
  application.NodeInfoColumns.DropColumn(*table, drag.Source.Item.UID);
}

// Dragged out of a filter list: the filter goes.
void DropFilter(TApplication& application, const TDrag& drag, TRequestUpdateSet& updates) {
  TDashboard* dashboard = application.NavInfo().FDashboards.ActiveDashboard;
  if (dashboard && application.GetTableItemOfListItem(drag.Source))
    dashboard->HandleRequest({{"task", "delete"}, {"filter", drag.SourceText}}, application, application, updates);
}

void DropColor(TApplication& application, const TDrag& drag, TRequestUpdateSet&) {
  DragInColorTree(application.ColorManager(), drag.Source, drag.Target, drag.Task);
}

const TDragStore DragStores[] = {
    {"nodeinfo", DropNodeInfoColumn},
    {"filterslist", DropFilter},
    {"headerfilterslist", DropFilter},
    {"colorlist", DropColor},
};

const TDragStore* FindDragStore(const std::string& name) {
  for (const TDragStore& store : DragStores)
    if (store.Name == name) return &store;
  return nullptr;
}

}  // namespace

void CheckDropTable(const TTableItem& from, const TTable& table) {
  if (from.Table() != &table)
    throw lu::exception(
        "Dragging an attribute to another table not supported, use context menu -> 'Move to another table'.");
}

void TApplication::HandleDragDrop(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string store = RequestParameter(params, "sourceStoreid");
  const std::string sourceText = RequestParameter(params, "sourceObj");

  // Dragged out of the level list: the level goes.
  if (store == "levellist") {
    const TGroupedListItem level = ParseEditItem(sourceText);
    TView* view = NavInfo().GetActiveView();
    TUID uid;
    // An id that is no UID names no level of the layout: nothing happens.
    if (level.Type != "level" || !view || !TUID::TryFromString(level.ItemId, uid)) return;
    // Taken out of the complete layout, the level itself goes, not only its attribute.
    view->HandleEditRequest({{"task", "RemoveLevel"}, {"item", sourceText}}, MultiDataSet(), true, updates);
    return;
  }

  const TSmallGroupedListItem source = ParseListItem(sourceText);
  const TSmallGroupedListItem target = ParseListItem(RequestParameter(params, "targetObj"));
  const std::string task = RequestParameter(params, "task");

  if (const TDragStore* drag = FindDragStore(store)) {
    drag->Drop(*this, {sourceText, source, target, task}, updates);
    return;
  }

  // Dragged out of a view's colour slot: the view colours by nothing.
  if (TView* view = NavInfo().GetActiveView(); view && RequestParameter(params, "sourceName") == "ColorAttributeName") {
    view->Settings.ColorAttribute = TTableItemRef{};
    return;
  }

  const std::string move = AdjustedTask(task, source, target);
  if (TTableItem* from = GetTableItemOfListItem(source)) {
    if (target.Type != glTable && target.Type != glAttribute && target.Type != glAttributeGroup &&
        target.Type != glSubTable)
      return;
    // A join or switch item moves as the item it shows, in that item's table.
    if (TTableItem* resolved = from->ResolveForTable(0, nullptr)) from = resolved;
    const TListItemContext context = GetListItemContext(target, ResolutionFor(target));
    if (!context.Table) return;
    CheckDropTable(*from, *context.Table);
    LU_ASSERT_REPORT(from->Table() == context.Table, "From->Table() == Context.Table", __LINE__, "");
    if (target.Type == glTable) return;
    const TSmallGroupedListItem* node = from->Table()->AttributeTree.FindNode(from->UID());
    if (!node) throw lu::exception("invalid drop target");
    // A copy: the move reorders the tree that holds the node.
    const TUID sourceNode = node->NodeId;
    MoveInTree(context.Table->AttributeTree, sourceNode, context.NodeId, move);
    return;
  }

  if (source.Type == glSubTable && (target.Type == glAttribute || target.Type == glSubTable)) {
    const TListItemContext from = GetListItemContext(source, KeepItems);
    const TListItemContext onto = GetListItemContext(target, ResolutionFor(target));
    if (from.Table && from.Table == onto.Table)
      MoveInTree(from.Table->AttributeTree, source.NodeId, target.NodeId, move);
    return;
  }

  TNodeTree& tables = MultiDataSet().TableTree;
  if (tables.Find(source.NodeId) && tables.Find(target.NodeId)) {
    tables.DragNode(source.NodeId, target.NodeId, move);
    return;
  }

  if (source.Type == glAttributeGroup) {
    const TListItemContext from = GetListItemContext(source, ResolveItems);
    const TListItemContext onto = GetListItemContext(target, ResolveItems);
    if (from.Table && from.Table == onto.Table && from.Table->AttributeTree.Find(from.NodeId) &&
        from.Table->AttributeTree.Find(onto.NodeId))
      from.Table->AttributeTree.DragNode(from.NodeId, onto.NodeId, move);
  }
}

}  // namespace DudizezAzevoz

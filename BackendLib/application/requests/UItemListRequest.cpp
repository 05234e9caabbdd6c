// The designer's table and attribute tree: the whole tree, and the editing tasks on the items the
// designer selected in it. Each task checks what it needs before it changes anything.

#include "StringConvert.h"
#include "UTextHelpers.h"
#include "application/document/UApplication.h"
#include "application/requests/UChangeAttributeTable.h"
#include "application/requests/UItemListTasks.h"
#include "application/document/USerializationVisitors.h"
#include "application/requests/UTableTreeJson.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UTaskTable.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Answers the requests of the table tree. HandleItemListRequest returns the whole tree at once for
// "getAllList"; otherwise it parses the selection, lets the cut, copy and paste handler answer
// first, and then looks the task up in a table of functions. Each task function takes the same
// TItemListRequest, finds the selected objects through the application, returns the reply text,
// and reports through Updates what the client must refresh. Refusals are thrown as lu::exception.
bool IsTrue(const std::string& text) {
  bool value = false;
  return TryStrToBool(text, value) && value;
}

// Serves both an unknown task name and a deletion that finds nothing, so the client sees the same
// message for either.
[[noreturn]] void RefuseItemListTask(const TRequestParameters& params) {
  throw lu::exception("Invalid URL parameters: " + RequestParameter(params, "type") + ": " +
                      RequestParameter(params, "task"));
}

// The settings update is added after the drop, so a drop that throws does not add it here.
std::string DragTask(TItemListRequest& request) {
  request.Application.HandleDragDrop(request.Params, request.Updates);
  request.Updates.Include(ruSettings);
  return "[]";
}

// Works on the single "item" parameter, not on the selection, and requests no update; CloseTask is
// its mirror image.
std::string OpenTask(TItemListRequest& request) {
  request.Application.SetItemCollapsedState(request.Item, false);
  return "[]";
}

std::string CloseTask(TItemListRequest& request) {
  request.Application.SetItemCollapsedState(request.Item, true);
  return "[]";
}

// This task and CollapseWhereTrueTask leave both the reply and the choice of updates to the method
// they call.
std::string MergeAttributesTask(TItemListRequest& request) {
  return request.Application.MergeAttributes(request.Items, request.Params, request.Updates);
}

std::string ChangeAttributeTableTask(TItemListRequest& request) {
  return InitChangeAttributeTable(request.Item.Item.UID, request.Params, request.Application);
}

std::string CollapseWhereTrueTask(TItemListRequest& request) {
  return request.Application.MultiDataSet().CollapseWhereTrue(request.Params, request.Updates);
}

// Only the first kind found, in the order tables, table groups, table items, attribute groups, goes.
std::string DeleteTask(TItemListRequest& request) {
  TApplication& App = request.Application;
  std::vector<TTable*> tables;
  std::vector<TTableGroup*> tableGroups;
  std::vector<TUID> attributes;
  std::vector<const TAttributeGroup*> attributeGroups;
  // Each selected entry lands in the list of the first lookup that finds it; an entry no lookup
  // finds is passed over.
  for (const TSmallGroupedListItem& selected : request.Items) {
    if (TTableItem* attribute = App.GetTableItemOfListItem(selected)) {
      // An attribute is deleted as the item it resolves to, or as itself when it resolves to
      // nothing. Its UID is kept, not its pointer.
      TTableItem* resolved = attribute->ResolveForTable(0, nullptr);
      attributes.push_back((resolved ? resolved : attribute)->UID());
    } else if (TTable* table = App.GetTableOfListItem(selected)) {
      tables.push_back(table);
    } else if (TTableGroup* group = App.GetTableGroupOfListItem(selected)) {
      tableGroups.push_back(group);
    } else if (const TAttributeGroup* attributeGroup = App.GetAttributeGroupOfListItem(selected)) {
      attributeGroups.push_back(attributeGroup);
    }
  }
  // An unreadable confirmation counts as none.
  const bool confirmed = IsTrue(RequestParameter(request.Params, "HasConfirmation"));
  // A selection with nothing to delete is no task of the tree.
  if (tables.empty() && tableGroups.empty() && attributes.empty() && attributeGroups.empty())
    RefuseItemListTask(request.Params);
  // Added before the removal call, so it is set whatever that call answers, confirmed or not.
  request.Updates.Include(ruSettings);
  // With one table and two attributes selected, only the table is passed on and the attributes are
  // left out of this request.
  if (!tables.empty()) return App.MultiDataSet().AskRemoveTables(tables, confirmed);
  if (!tableGroups.empty()) return App.MultiDataSet().AskRemoveTableGroups(tableGroups, confirmed);
  if (!attributes.empty()) return App.MultiDataSet().AskRemoveAttributes(attributes, confirmed);
  return App.MultiDataSet().AskRemoveAttributeGroups(attributeGroups, confirmed);
}

// The copies made before a table is met stay: the reply that would list them is not sent.
std::string DuplicateTask(TItemListRequest& request) {
  TApplication& App = request.Application;
  TRequestUpdateSet& Updates = request.Updates;
  std::vector<std::string> duplicated;
  for (const TSmallGroupedListItem& selected : request.Items) {
    // The selection is looked up in two ways: seen is the item as selected, resolved the item,
    // table and node where the copy is made. For a join attribute the two can differ.
    const TApplication::TListItemContext seen = App.GetListItemContext(selected, 0);
    const TApplication::TListItemContext resolved = App.GetListItemContext(selected, 1);
    if (seen.Item) {
      std::unique_ptr<TTableItem> copy = resolved.Item->CreateNewOfSameType(false);
      // The copy needs its own UID before it enters the table, since references find items by UID.
      copy->AssignNewUID();
      // The table takes ownership of the copy; added is a plain pointer to it for the rest of this
      // step.
      TTableItem* added = resolved.Table->AddAttributeWithNode(std::move(copy), true, true, resolved.NodeId, 1);
      // Added inside the loop because a table later in the selection throws, and the copies
      // already made must still be reported as a change.
      Updates.Include(ruSettings);
      // Reported as the selected item's table sees it (a join attribute's copy through the join).
      TTableItem* match = seen.Item->MatchItemInTable(added, 0);
      duplicated.push_back((match ? match : added)->UID().ToString());
    } else if (App.GetTableOfListItem(selected)) {
      throw lu::exception("Tables cannot be duplicated.");
    }
  }
  Updates.Include(ruSettings);
  TJSONObject reply;
  reply.Add("isUID", true);
  // UIDs in the order of the selection; empty when no table item was selected.
  reply.Add("DuplicatedItems", duplicated);
  return reply.GetJSON();
}

// A table takes the name the table naming gives the untrimmed text; groups take the text as it is.
std::string RenameTask(TItemListRequest& request) {
  TApplication& App = request.Application;
  const TRequestParameters& Params = request.Params;
  TRequestUpdateSet& Updates = request.Updates;
  const TSmallGroupedListItem& Item = request.Item;
  // Table items take their own path: RenameItem receives all the parameters, and the check for an
  // empty name below does not apply to them.
  if (TTableItem* attribute = App.GetTableItemOfListItem(Item)) {
    std::string reply = App.MultiDataSet().RenameItem(attribute, Params);
    Updates.Include(ruSettings);
    return reply;
  }
  const std::string name = RequestParameter(Params, "newname");
  // Trimming serves only this test: a name of blanks is refused, while " A " is passed on with its
  // blanks.
  if (Trim(name).empty()) throw lu::exception("The new name can't be empty.");
  if (TTable* table = App.GetTableOfListItem(Item))
    table->SetName(name);
  else if (TTableGroup* group = App.GetTableGroupOfListItem(Item))
    group->Name = name;
  else if (TAttributeGroup* attributeGroup = App.GetAttributeGroupOfListItem(Item))
    attributeGroup->Name = name;
  // Reached also when the item is none of the three kinds; nothing was renamed then, and the reply
  // is still "[]".
  Updates.Include(ruSettings);
  return "[]";
}

std::string SwapUIDsTask(TItemListRequest& request) {
  TApplication& App = request.Application;
  const std::vector<TSmallGroupedListItem>& Items = request.Items;
  // This and the checks below all come before the first change, so a refused swap leaves both
  // items as they were.
  if (Items.size() != 2) throw lu::exception("Expected two selected items.");
  TTableItem* first = App.GetTableItemOfListItem(Items[0]);
  TTableItem* second = App.GetTableItemOfListItem(Items[1]);
  if (!first || !second) throw lu::exception("Unable to swap.");
  if (first->Availability() != second->Availability()) throw lu::exception("Unable to swap different availabilities.");
  if (first->Category() != second->Category()) throw lu::exception("Unable to swap different types.");
  if (first->Table() != second->Table()) throw lu::exception("Unable to swap attributes in different tables.");
  std::string joined;
  // Collects the names of the items that are not saved in the application, for one warning such as
  // "(A, B)". The warning does not stop the swap.
  for (const TTableItem* item : {first, second}) {
    if (item->SaveInApplication()) continue;
    joined += (joined.empty() ? "" : ", ") + item->Name();
  }
  if (!joined.empty())
    Log("Warning: When swapping join attribute(" + joined +
        "), base attributes are left unchanged. You should check the references to the base attribute manually.");
  // Must precede the two replacements, which read the UIDs as they stand after it. If first had U1
  // and second U2, first now has U2 and second U1; a reference to U2 inside first meant second, so
  // it is rewritten to U1.
  first->Table()->SwapUIDs(first->UID(), second->UID(), true);
  // A reference of either item to the other follows the other to its new UID.
  ReplaceUIDs(App, std::make_unique<ISerializableToFrom<TTableItem>>(first), {{first->UID(), second->UID()}}, {});
  // The reverse case: inside second, U1 meant first and becomes U2. Each replacement is confined
  // to one item, so neither undoes the other.
  ReplaceUIDs(App, std::make_unique<ISerializableToFrom<TTableItem>>(second), {{second->UID(), first->UID()}}, {});
  request.Updates.Include(ruSettings);
  return "";
}

// Works in two passes: every selected object is reinitialized before any is initialized, so that
// no initialization here meets a selected object still in its old state.
std::string ReinitializeTask(TItemListRequest& request) {
  TApplication& App = request.Application;
  const std::vector<TSmallGroupedListItem>& Items = request.Items;
  for (const TSmallGroupedListItem& selected : Items) {
    if (TTableItem* attribute = App.GetTableItemOfListItem(selected))
      App.ReinitializeTableItem(*attribute, 0);
    else if (TTable* table = App.GetTableOfListItem(selected))
      App.ReinitializeTable(*table);
  }
  for (const TSmallGroupedListItem& selected : Items) {
    if (TTable* table = App.GetTableOfListItem(selected)) {
      table->Initialize();
    } else if (TTableItem* attribute = App.GetTableItemOfListItem(selected)) {
      // Initializing an earlier entry may already have initialized this one, so the state is
      // tested first. Tables are initialized without such a test.
      if (!attribute->Initialized()) attribute->Initialize();
    }
  }
  request.Updates.Include(ruRerender);
  return "[]";
}

}  // namespace

// Decides in a fixed order who answers: the whole tree, then cut, copy and paste, then the task
// table.
std::string TApplication::HandleItemListRequest(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  // Answered before the parsing, so this task needs no selection.
  if (task == "getAllList") return MultiDataSet().TableTreeJson(true);
  const std::vector<TSmallGroupedListItem> items = ParseSmallGroupedListItems(RequestParameter(params, "items"));
  const TSmallGroupedListItem item = ParseListItem(RequestParameter(params, "item"));
  // An empty reply means the task was not one of its own. A task name it answers never reaches the
  // table below.
  if (std::string reply = HandleCutCopyPaste(params, updates); !reply.empty()) return reply;
  struct TTask {
    const char* Name;
    std::string (*Function)(TItemListRequest&);
  };
  // Built once, on the first call that gets here. The macro turns each row of the .def file into a
  // name and a function pointer and drops the third column, so a new task needs a row there and a
  // function of that name visible here.
  static const TTask tasks[] = {
#define ITEM_LIST_TASK(name, function, parameters) {name, &function},
#include "application/requests/UItemListTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) RefuseItemListTask(params);
  // The values follow the member order of TItemListRequest. The request lives only for this call,
  // so a task must not keep a pointer to it.
  TItemListRequest request{*this, params, updates, items, item};
  return found->Function(request);
}

}  // namespace DudizezAzevoz

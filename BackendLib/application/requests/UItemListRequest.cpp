// The designer's table and attribute tree: the whole tree, and the editing tasks on the items the
// designer selected in it. Each task checks what it needs before it changes anything.

#include "StringConvert.h"
#include "UTextHelpers.h"
#include "application/document/UApplication.h"
#include "application/requests/UChangeAttributeTable.h"
#include "application/requests/UItemListTasks.h"
#include "application/requests/UJoinBetween.h"
#include "application/requests/URenameItem.h"
#include "application/document/USerializationVisitors.h"
#include "application/requests/UTableRemoval.h"
#include "application/requests/UTableTreeJson.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The tasks that create items.
constexpr std::array<std::string_view, 6> CreatingTasks{"newgroup",     "newfilters",    "newaction",
                                                        "newattribute", "newtablegroup", "newtable"};

bool IsTrue(const std::string& text) {
  bool value = false;
  return TryStrToBool(text, value) && value;
}

// One request with its selection read; the tasks of the tree work on it.
class TItemListTasks {
 public:
  TItemListTasks(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates,
                 std::vector<TSmallGroupedListItem> items, TSmallGroupedListItem item)
      : App(application), Params(params), Updates(updates), Items(std::move(items)), Item(std::move(item)) {}

  // Empty when the task is not one of the tree's own (or a "delete" that found nothing to delete).
  std::optional<std::string> Run(const std::string& task);

 private:
  TApplication& App;
  const TRequestParameters& Params;
  TRequestUpdateSet& Updates;
  const std::vector<TSmallGroupedListItem> Items;
  const TSmallGroupedListItem Item;

  std::string Table(std::string (*run)(TItemListRequest&)) {
    TItemListRequest request{App, Params, Updates, Items, Item};
    return run(request);
  }
  std::optional<std::string> Delete();
  std::string Duplicate();
  std::string Rename();
  std::string SwapUIDs();
  std::string Reinitialize();
};

std::optional<std::string> TItemListTasks::Run(const std::string& task) {
  if (task == "delete") {
    // A selection with nothing to delete goes on to the other tasks, of which none is "delete".
    if (std::optional<std::string> reply = Delete()) return reply;
  } else if (task == "duplicate") {
    return Duplicate();
  } else if (task == "changetoconnectionstring") {
    return Table(ChangeToConnectionStringTask);
  } else if (task == "rename") {
    return Rename();
  } else if (task == "CanAddNewDSAttributes") {
    return Table(CanAddNewDSAttributesTask);
  } else if (task == "AddNewDSAttributes") {
    return Table(AddNewDSAttributesTask);
  } else if (task == "GetEndUserAttributesInit") {
    return Table(GetEndUserAttributesInitTask);
  } else if (task == "SetEndUserAttributes") {
    return Table(SetEndUserAttributesTask);
  } else if (task.starts_with("Drag")) {
    App.HandleDragDrop(Params, Updates);
    Updates.Include(ruSettings);
    return "[]";
  } else if (task == "Open" || task == "Close") {
    App.SetItemCollapsedState(Item, task == "Close");
    return "[]";
  } else if (task == "MergeAttributes") {
    return App.MergeAttributes(Items, Params, Updates);
  } else if (task == "SwapUIDs") {
    return SwapUIDs();
  } else if (task == "Reinitialize") {
    return Reinitialize();
  } else if (task == "ChangeAttributeTable") {
    return InitChangeAttributeTable(Item.Item.UID, Params, App);
  } else if (task == "SetAvailability") {
    return Table(SetAvailabilityTask);
  } else if (task == "SetAutoHideAttrs") {
    return Table(SetAutoHideAttrsTask);
  } else if (task == "HideEmptyAttrs") {
    return Table(HideEmptyAttrsTask);
  } else if (task == "SetNotSetAnonToNull") {
    return Table(SetNotSetAnonToNullTask);
  } else if (task == "CollapseWhereTrue") {
    return CollapseWhereTrue(App, Params, Updates);
  } else if (std::ranges::find(CreatingTasks, task) != CreatingTasks.end()) {
    return Table([](TItemListRequest& request) {
      return NewItemTask(RequestParameter(request.Params, "task"), request);
    });
  }
  return std::nullopt;
}

// Only the first kind found, in the order tables, table groups, table items, attribute groups, goes.
std::optional<std::string> TItemListTasks::Delete() {
  std::vector<TTable*> tables;
  std::vector<TTableGroup*> tableGroups;
  std::vector<TUID> attributes;
  std::vector<const TAttributeGroup*> attributeGroups;
  for (const TSmallGroupedListItem& selected : Items) {
    if (TTableItem* attribute = App.GetTableItemOfListItem(selected)) {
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
  const bool confirmed = IsTrue(RequestParameter(Params, "HasConfirmation"));
  if (tables.empty() && tableGroups.empty() && attributes.empty() && attributeGroups.empty()) return std::nullopt;
  Updates.Include(ruSettings);
  if (!tables.empty()) return AskRemoveTables(App, tables, confirmed);
  if (!tableGroups.empty()) return AskRemoveTableGroups(App, tableGroups, confirmed);
  if (!attributes.empty()) return AskRemoveAttributes(App, attributes, confirmed);
  return AskRemoveAttributeGroups(App, attributeGroups, confirmed);
}

// The copies made before a table is met stay: the reply that would list them is not sent.
std::string TItemListTasks::Duplicate() {
  std::vector<std::string> duplicated;
  for (const TSmallGroupedListItem& selected : Items) {
    const TApplication::TListItemContext seen = App.GetListItemContext(selected, 0);
    const TApplication::TListItemContext resolved = App.GetListItemContext(selected, 1);
    if (seen.Item) {
      std::unique_ptr<TTableItem> copy = resolved.Item->CreateNewOfSameType(false);
      copy->AssignNewUID();
      TTableItem* added = resolved.Table->AddAttributeWithNode(std::move(copy), true, true, resolved.NodeId, 1);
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
  reply.Add("DuplicatedItems", duplicated);
  return reply.GetJSON();
}

// A table takes the name the table naming gives the untrimmed text; groups take the text as it is.
std::string TItemListTasks::Rename() {
  if (TTableItem* attribute = App.GetTableItemOfListItem(Item)) {
    std::string reply = RenameItem(App.MultiDataSet(), attribute, Params);
    Updates.Include(ruSettings);
    return reply;
  }
  const std::string name = RequestParameter(Params, "newname");
  if (Trim(name).empty()) throw lu::exception("The new name can't be empty.");
  if (TTable* table = App.GetTableOfListItem(Item))
    table->SetName(name);
  else if (TTableGroup* group = App.GetTableGroupOfListItem(Item))
    group->Name = name;
  else if (TAttributeGroup* attributeGroup = App.GetAttributeGroupOfListItem(Item))
    attributeGroup->Name = name;
  Updates.Include(ruSettings);
  return "[]";
}

std::string TItemListTasks::SwapUIDs() {
  if (Items.size() != 2) throw lu::exception("Expected two selected items.");
  TTableItem* first = App.GetTableItemOfListItem(Items[0]);
  TTableItem* second = App.GetTableItemOfListItem(Items[1]);
  if (!first || !second) throw lu::exception("Unable to swap.");
  if (first->Availability() != second->Availability()) throw lu::exception("Unable to swap different availabilities.");
  if (first->Category() != second->Category()) throw lu::exception("Unable to swap different types.");
  if (first->Table() != second->Table()) throw lu::exception("Unable to swap attributes in different tables.");
  std::string joined;
  for (const TTableItem* item : {first, second}) {
    if (item->SaveInApplication()) continue;
    joined += (joined.empty() ? "" : ", ") + item->Name();
  }
  if (!joined.empty())
    Log("Warning: When swapping join attribute(" + joined +
        "), base attributes are left unchanged. You should check the references to the base attribute manually.");
  first->Table()->SwapUIDs(first->UID(), second->UID(), true);
  // A reference of either item to the other follows the other to its new UID.
  ReplaceUIDs(App, std::make_unique<ISerializableToFrom<TTableItem>>(first), {{first->UID(), second->UID()}}, {});
  ReplaceUIDs(App, std::make_unique<ISerializableToFrom<TTableItem>>(second), {{second->UID(), first->UID()}}, {});
  Updates.Include(ruSettings);
  return "";
}

std::string TItemListTasks::Reinitialize() {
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
      if (!attribute->Initialized()) attribute->Initialize();
    }
  }
  Updates.Include(ruRerender);
  return "[]";
}

}  // namespace

std::string TApplication::HandleItemListRequest(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  if (task == "getAllList") return TableTreeJson(MultiDataSet(), true);
  std::vector<TSmallGroupedListItem> items = ParseSmallGroupedListItems(RequestParameter(params, "items"));
  TSmallGroupedListItem item = ParseListItem(RequestParameter(params, "item"));
  if (std::string reply = HandleCutCopyPaste(params, updates); !reply.empty()) return reply;
  TItemListTasks tasks(*this, params, updates, std::move(items), std::move(item));
  if (std::optional<std::string> reply = tasks.Run(task)) return *reply;
  throw lu::exception("Invalid URL parameters: " + RequestParameter(params, "type") + ": " + task);
}

}  // namespace DudizezAzevoz

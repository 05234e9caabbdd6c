// The fixture's designer tasks on the navigation tree, favourites, attributes, table groups, filter
// bars and drags, each sent to the application's own handler as the web designer sends it.
#include "application/document/UApplication.h"
#include "application/requests/UChangeAttributeTable.h"
#include "application/requests/UConvertItemType.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFramework.h"
#include "views/UView.h"
#include "views/UViewTaskItems.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace DudizezAzevoz {

namespace {

// How the designer names an attribute in its new-item, duplicate and rename tasks.
std::string ShortAttributeRef(const TTableItem& item) {
  TJSONObject object;
  object.Add("itemid", item.UID());
  object.Add("type", "attribute");
  return object.GetJSON();
}

// The elements are already finished JSON text, so they are added raw; as strings they would be
// quoted a second time. The objects {"a":1} and {"b":2} give [{"a":1},{"b":2}], and an empty
// vector gives an empty array.
std::string ArrayOf(const std::vector<std::string>& objects) {
  TJSONArray array;
  for (const std::string& object : objects) array.AddRaw(object);
  return array.GetJSON();
}

// The own UID of the first node that stands for the item.
TUID NodeOfItem(const TNodeTree& tree, const TUID& item) {
  // An item with no node gives a default TUID instead of an error, and the reference builders
  // below send that value on as the nodeid.
  for (const auto& node : tree)
    if (node->Item.UID == item) return node->NodeId;
  return TUID();
}

rapidjson::Document ParseReply(const std::string& text) {
  rapidjson::Document document;
  ParseJson(document, text, JsonExpectObject, false);
  return document;
}

// The created item of the second step of a new attribute.
TUID NewItemUID(const std::string& reply) {
  // The parsed document has to stay alive while its members are read, because the iterators point
  // into it. A reply without a "newitem" object, or whose "itemid" is not a string, throws here,
  // so a creation that returned no item stops before a lookup is tried.
  const rapidjson::Document document = ParseReply(reply);
  const auto newItem = document.FindMember("newitem");
  if (newItem == document.MemberEnd() || !newItem->value.IsObject()) throw std::runtime_error("Object is nullptr");
  const auto id = newItem->value.FindMember("itemid");
  if (id == newItem->value.MemberEnd() || !id->value.IsString()) throw std::runtime_error("Object is nullptr");
  return TUID::FromString(id->value.GetString());
}

}  // namespace

std::string TTester::SendNavTreeTask(const TRequestParameters& params) {
  // The observer is told first, so it also sees a task whose handler then throws.
  Observe("HandleNavTreeRequest", params);
  return FApplication->HandleNavTreeRequest(params, FUpdates);
}

// --- Navigation, favourites and attribute tasks ---

std::string TTester::SendFavoritesTask(TRequestParameters params) {
  // The favourites read what the current dashboard shows.
  THTMLwrite writer(nullptr, FApplication);
  TJSONObject rendered;
  // The JSON is dropped. The rendering has to run before the request, because the favourites
  // depend on what it leaves behind.
  writer.RenderDashboard(rendered, {}, NoDependencyTracking);
  // The parameters are taken by value so that the store can be set here; a "storeid" given by the
  // caller is overwritten.
  params["storeid"] = "navlist";
  Observe("TFavoritesList::HandleRequest", params);
  return FApplication->Favorites.HandleRequest(params, FUpdates);
}

void TTester::DuplicateAttribute(TTableItem* attribute) {
  // The task takes a list even for one attribute. The null application leaves the choice to
  // ApplicationOr.
  SendItemListTask(nullptr, {{"task", "duplicate"}, {"items", ArrayOf({ShortAttributeRef(*attribute)})}});
}

void TTester::DeleteAttributeByUID(const std::string& name) {
  // The attribute is found by its name, but the request identifies it by UID and type alone,
  // without the further details that DeleteTableItem sends.
  SendItemListTask(nullptr, {{"task", "delete"}, {"items", ArrayOf({ShortAttributeRef(*FindAttr(name))})}});
}

// The request goes to the application that owns the attribute's table, so an attribute of a second
// application is renamed there and not in the fixture's current one. User name and internal name
// both receive the new text.
void TTester::RenameAttribute(TTableItem* attribute, const std::string& newName) {
  TApplication* owner = lu::assert_not_null(lu::assert_not_null(attribute)->Table()->GetApplication());
  SendItemListTask(
      owner,
      {{"task", "rename"}, {"newname", newName}, {"internalname", newName}, {"item", ShortAttributeRef(*attribute)}});
}

// The old name is qualified, such as "T1:A1"; the new one is passed on without being split.
void TTester::RenameAttribute(const std::string& name, const std::string& newName) {
  RenameAttribute(FindAttr(name), newName);
}

// Reaches attribute groups as well as attributes, because the reference comes from
// AttributeOrGroupRef. Unlike RenameAttribute it sends no "internalname".
void TTester::Rename(const std::string& name, const std::string& newName) {
  SendItemListTask(nullptr, {{"task", "rename"}, {"newname", newName}, {"item", AttributeOrGroupRef(name)}});
}

void TTester::NewAttributeGroup(const std::vector<std::string>& names) {
  std::vector<std::string> items;
  // Every name is resolved before anything is sent, so an unknown attribute fails the test before
  // a group is created.
  for (const std::string& name : names) {
    TJSONObject reference;
    FindAttr(name)->AddInfoToJSON(reference, false);
    items.push_back(reference.GetJSON());
  }
  SendItemListTask(nullptr, {{"task", "newgroup"}, {"items", ArrayOf(items)}});
}

// An unknown name gives an empty object instead of an error, which RenameNavItem uses to tell
// groups from dashboards. With several groups of the same name the first one is taken.
TJSONObject TTester::NavInfoGroupReference(const std::string& name) {
  TJSONObject object;
  const TNavInfo& navigation = FApplication->NavInfo();
  for (const auto& group : navigation.FGroups) {
    if (group->Name != name) continue;
    object.Add("itemid", group->UID());
    object.Add("nodeid", NodeOfItem(navigation.FTree, group->UID()));
    object.Add("type", "navinfogroup");
    break;
  }
  return object;
}

// The itemid names the dashboard and the nodeid its place in the navigation tree, which are
// separate UIDs. Unlike the group reference, an unknown name fails at the assertion.
TJSONObject TTester::DashboardNodeReference(const std::string& name) {
  const TNavInfo& navigation = FApplication->NavInfo();
  TDashboard* dashboard = lu::assert_not_null(navigation.FDashboards.FindDashboardByName(name));
  TJSONObject object;
  object.Add("itemid", dashboard->UID());
  object.Add("nodeid", NodeOfItem(navigation.FTree, dashboard->UID()));
  object.Add("type", "niDashboard");
  return object;
}

void TTester::RenameNavItem(const std::string& name, const std::string& newName) {
  TJSONObject reference = NavInfoGroupReference(name);
  // A group wins over a dashboard of the same name. The dashboard is looked up before its
  // reference is built, since DashboardNodeReference would assert on an unknown name; a name that
  // fits neither sends the empty reference.
  if (reference.IsEmpty() && FApplication->NavInfo().FDashboards.FindDashboardByName(name))
    reference = DashboardNodeReference(name);
  SendNavTreeTask({{"task", "rename"}, {"newname", newName}, {"item", reference.GetJSON()}});
}

// Looks at groups alone, so a dashboard with this name is left untouched, where RenameNavItem
// would fall back to it.
void TTester::RenameNavInfoGroup(const std::string& name, const std::string& newName) {
  SendNavTreeTask({{"task", "rename"}, {"newname", newName}, {"item", NavInfoGroupReference(name).GetJSON()}});
}

void TTester::DeleteNavInfoGroup(const std::string& name) {
  SendNavTreeTask({{"task", "delete"}, {"items", ArrayOf({NavInfoGroupReference(name).GetJSON()})}});
}

void TTester::DeleteDashboardNode(const std::string& name) {
  const std::string reference = DashboardNodeReference(name).GetJSON();
  // The confirmation is sent along with the first request, so no second one follows; deleting a
  // group sends none.
  SendNavTreeTask({{"task", "delete"}, {"items", ArrayOf({reference})}, {"HasConfirmation", "true"}});
}

// --- New attributes ---

TTableItem* TTester::NewAttribute(const std::string& neighbour, const std::string& name, const std::string& kind) {
  // The kind is either the name of an item type or a filter type of the new-item dialog. Type
  // names go through NewTypedAttribute, which calls the four-argument overload directly and so
  // does not come back here.
  if (TTableItem::TypeList().FindByName(kind)) return NewTypedAttribute(neighbour, name, kind);
  return NewAttribute(nullptr, FindAttr(neighbour), name, kind);
}

// Creation takes two requests, as in the designer: the first returns the dialog's data, which is
// filled in here, and the second sends that data back and names the created item. The result is
// looked up by UID in the same application and returned unchecked; the typed and expression
// variants assert that it is not null.
TTableItem* TTester::NewAttribute(TApplication* application, TTableItem* neighbour, const std::string& name,
                                  const std::string& kind) {
  TApplication* app = ApplicationOr(application);
  // "map" and "datasource" are passed on as they are, and anything else becomes "expression".
  // NewTypedAttribute relies on this: its type name falls through to a plain expression, which it
  // converts afterwards.
  const std::string filterType = kind == "map" || kind == "datasource" ? kind : "expression";
  const std::string onItem = ShortAttributeRef(*lu::assert_not_null(neighbour));
  const TRequestParameters first = {{"task", "newattribute"}, {"filtertype", filterType}, {"item", onItem}};
  Observe("HandleItemListRequest", first);
  rapidjson::Document dialog = ParseReply(app->HandleItemListRequest(first, FUpdates));
  const auto data = dialog.FindMember("data");
  if (data == dialog.MemberEnd() || !data->value.IsObject()) throw std::runtime_error("Object is nullptr");
  // Both references point into the dialog document, which therefore has to live until the second
  // request has been built.
  rapidjson::Value& fields = data->value;
  auto& allocator = dialog.GetAllocator();
  const auto set = [&](const char* key, const std::string& text) {
    // Constructing with the allocator copies the characters into the document. Without the copy
    // the value would point at the caller's string, which for the literal below is a temporary.
    rapidjson::Value value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), allocator);
    // AddMember does not look for an existing key, so adding blindly could leave two "Name"
    // members. Assigning a rapidjson value moves it, which is fine because the local is not read
    // again.
    if (const auto member = fields.FindMember(key); member != fields.MemberEnd()) {
      member->value = value;
    } else {
      fields.AddMember(rapidjson::Value(key, allocator), value, allocator);
    }
  };
  set("Name", name);
  // The dialog sends the flag as text.
  set("LinkedName", "False");
  // The whole edited object goes back, so the dialog fields not set above keep the values the
  // handler proposed. The neighbour's key is "onitem" here but "item" in the first request.
  const TRequestParameters second = {{"type", "newattribute"}, {"onitem", onItem}, {"data", JSONToString(fields)}};
  Observe("HandleNewItemRequest", second);
  return app->MultiDataSet().GetAttributeByUID(NewItemUID(app->HandleNewItemRequest(second)));
}

void TTester::ConvertItemType(TApplication* application, TTable* table, TTableItem* item, const std::string& typeName) {
  TApplication* app = ApplicationOr(application);
  // The table has to belong to the chosen application; it is looked up there by UID, so a table of
  // another application is refused before anything is converted.
  if (!table || !app->MultiDataSet().GetTableByUID(table->UID())) throw std::runtime_error("Object is nullptr");
  // Taken before the load, because the load replaces the item and the old pointer must not be used
  // after it. The UID stays the same and finds the replacement.
  const TUID uid = lu::assert_not_null(item)->UID();
  const std::string converted = ConvertItemDocumentType(*item, *table, typeName);
  // Loaded as the client's edited item definitions are, through the item's adapter: it replaces the
  // item by one of the new class and refuses what the client may not change.
  const std::unique_ptr<ISerializeBase> adapter = app->GetSerializable(ShortAttributeRef(*item));
  app->SerializableFromJson(*lu::assert_not_null(adapter.get()), converted);
  TTableItem* replaced = lu::assert_not_null(app->MultiDataSet().GetAttributeByUID(uid));
  // The attribute-type merge rows make "A1" a combo box listed as "FilterA1" ("T1:FilterA1"), the name
  // the designer gives a new control on it, and keep that name when the control becomes another
  // control; the load's linked name would put "Filter" behind the name instead.
  if (TTableItemControl* control = replaced->AsControl(); control && replaced->FLinkedName)
    GiveNewControlName(*control, replaced->DisplayName());
}

// Creates a plain expression next to the neighbour, converts it to the wanted type and then
// renames it. The rename comes last because the conversion can give a control another name.
TTableItem* TTester::NewTypedAttribute(const std::string& neighbour, const std::string& name,
                                       const std::string& typeName) {
  TTableItem* plain = NewAttribute(nullptr, FindAttr(neighbour), name, typeName);
  lu::assert_not_null(plain);
  // UID and table are read while the plain item still exists; the conversion puts another object
  // in its place.
  const TUID uid = plain->UID();
  TTable* table = plain->Table();
  ConvertItemType(FApplication, table, plain, typeName);
  // Looks the item up afresh after each step instead of keeping a pointer, and also checks that it
  // is still in the same table.
  const auto again = [&] {
    TTableItem* item = FApplication->MultiDataSet().GetAttributeByUID(uid);
    Check(item != nullptr && item->Table() == table, "NewTypedAttribute: item not found");
    return item;
  };
  RenameAttribute(again(), name);
  return again();
}

TTableItem* TTester::NewExpressionAttribute(TApplication* application, TTableItem* neighbour,
                                            const std::string& expression, const std::string& name,
                                            AttributeAvailability availability) {
  TTableItem* item = lu::assert_not_null(NewAttribute(application, neighbour, name, "expression"));
  // The expression is set on what the item resolves to for record 0. If that is not an attribute
  // expression, the text is not applied and the item keeps its own definition.
  if (auto* attribute = dynamic_cast<TAttributeExpression*>(item->ResolveForTable(0, nullptr)))
    SetExpression(attribute, expression);
  // Set directly on the item, so the observer sees no SetAvailability task as it does with
  // TTester::SetAvailability.
  item->SetAvailability(availability);
  return item;
}

TTableItem* TTester::NewExpressionAttribute(TApplication* application, const std::string& neighbour,
                                            const std::string& expression, const std::string& name,
                                            AttributeAvailability availability) {
  // The neighbour is searched in the same application that receives the new attribute, so both
  // sides resolve a null application alike.
  return NewExpressionAttribute(application, FindAttr(ApplicationOr(application), neighbour), expression, name,
                                availability);
}

// --- Table groups and drags ---

std::string TTester::TableReference(const std::string& name) {
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  TTable* table = dataSet.GetTableByName(name);
  if (!table) throw std::runtime_error("Object is nullptr");
  TJSONObject object;
  // The nodeid comes from the data set's table tree, so a reference is only good until that tree
  // changes; the drags build theirs just before sending.
  object.Add("nodeid", NodeOfItem(dataSet.TableTree, table->UID()));
  object.Add("itemid", table->UID());
  object.Add("type", "table");
  return object.GetJSON();
}

// Same form as a table reference except for the type, which lets SendDrag combine the two freely
// as source and target.
std::string TTester::TableGroupReference(const std::string& name) {
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  TTableGroup* group = dataSet.GetTableGroupByName(name);
  if (!group) throw std::runtime_error("Object is nullptr");
  TJSONObject object;
  object.Add("nodeid", NodeOfItem(dataSet.TableTree, group->UID()));
  object.Add("itemid", group->UID());
  object.Add("type", "tablegroup");
  return object.GetJSON();
}

// Both references are finished JSON text. The source is the node being moved, and the task says
// how it lands relative to the target: "DragBefore", "DragAfter" or "DragOver".
void TTester::SendDrag(const std::string& task, const std::string& source, const std::string& target) {
  SendItemListTask(nullptr, {{"task", task}, {"sourceObj", source}, {"targetObj", target}});
}

void TTester::RenameTableGroup(const std::string& name, const std::string& newName) {
  TTableGroup* group = FApplication->MultiDataSet().GetTableGroupByName(name);
  if (!group) throw std::runtime_error("Object is nullptr");
  TJSONObject reference;
  // The rename identifies the group without a nodeid, unlike the references used for drags.
  reference.Add("itemid", group->UID());
  reference.Add("type", "tablegroup");
  SendItemListTask(nullptr, {{"task", "rename"}, {"newname", newName}, {"item", reference.GetJSON()}});
}

void TTester::NewTableGroup(const std::vector<std::string>& tables) {
  // The first table is the one the group is created on, and front() of an empty vector is
  // undefined.
  Check(!tables.empty(), "");
  SendItemListTask(nullptr, {{"task", "newtablegroup"}, {"item", TableReference(tables.front())}});
  // The handler leaves the group at the top; the designer's two drags place and fill it.
  const std::string group = "Table Group";
  // The group is placed while its first table is still outside it. For {"T1", "T2"} the requests
  // are newtablegroup on T1, DragAfter of the group to T1, then DragOver for T1 and for T2.
  // References are built anew for each drag, because the previous one may have changed the tree.
  DragTableGroupAfter(group, tables.front());
  for (const std::string& table : tables) DragTableOverGroup(table, group);
}

void TTester::DragTableGroupAfter(const std::string& group, const std::string& table) {
  // The target is resolved first, so an unknown table is reported before an unknown group.
  const std::string target = TableReference(table);
  SendDrag("DragAfter", TableGroupReference(group), target);
}

void TTester::DragTableBefore(const std::string& source, const std::string& target) {
  // C++ leaves the order in which arguments are evaluated open; the named local makes an unknown
  // source fail before an unknown target. The drags below do the same.
  const std::string sourceReference = TableReference(source);
  SendDrag("DragBefore", sourceReference, TableReference(target));
}

void TTester::DragTableOverGroup(const std::string& table, const std::string& group) {
  const std::string source = TableReference(table);
  SendDrag("DragOver", source, TableGroupReference(group));
}

// Both sides may be attributes or attribute groups, so this also moves an attribute into a group.
void TTester::DragAttributeOver(const std::string& source, const std::string& target) {
  const std::string sourceReference = AttributeOrGroupRef(source);
  SendDrag("DragOver", sourceReference, AttributeOrGroupRef(target));
}

void TTester::DragAttributeBefore(const std::string& source, const std::string& target) {
  const std::string sourceReference = AttributeOrGroupRef(source);
  SendDrag("DragBefore", sourceReference, AttributeOrGroupRef(target));
}

// --- Filter bars and the active filters of views ---

TDashboard* TTester::FindDashboard(const std::string& name) {
  TDashboard* dashboard = FApplication->NavInfo().FDashboards.FindDashboardByName(name);
  if (!dashboard) throw std::runtime_error("Object is nullptr");
  return dashboard;
}

TView* TTester::FirstView(const std::string& dashboard) {
  const std::vector<TView*> views = FindDashboard(dashboard)->GetViewItems();
  // A dashboard without views fails here, since front() needs an element. The visibility methods
  // below work on this first view alone.
  Check(!views.empty(), "unexpected nullptr");
  return views.front();
}

// The target is "right" or "top" for a filter bar, otherwise the name of a dashboard item. The two
// words are tested first, so an item with such a name cannot be reached.
void TTester::DragToFilters(const std::string& source, const std::string& dashboard, const std::string& target) {
  TDashboard* board = FindDashboard(dashboard);
  const std::string sourceReference = AttributeOrGroupRef(source);
  // Stays an empty object when the target is neither a bar nor a known item, which is sent as a
  // drop on no particular node.
  std::string targetReference = "{}";
  if (target == "right" || target == "top") {
    TJSONObject bar;
    bar.Add("nodeid", target == "right" ? board->FiltersRight.UID : board->FiltersTop.UID);
    bar.Add("type", "filtergroup");
    targetReference = bar.GetJSON();
  } else if (TDashboardItem* item = FindDashboardItem(target)) {
    TJSONObject object;
    item->WriteJSON(object, false);
    // The item is its own node here: its UID serves as nodeid, with no search in a tree.
    object.Add("nodeid", item->UID());
    targetReference = object.GetJSON();
  }
  const TRequestParameters params = {
      {"task", "DragOver"}, {"sourceObj", sourceReference}, {"storeid", "filterslist"}, {"targetObj", targetReference}};
  Observe("TDashboard::HandleRequest", params);
  // This drag goes to the dashboard's own handler and not through SendItemListTask, hence the
  // separate Observe call with that handler's name.
  board->HandleRequest(params, *FApplication, *FApplication, FUpdates);
}

void TTester::RemoveDashboardFilter(const std::string& dashboard, const std::string& control) {
  TDashboard* board = FindDashboard(dashboard);
  // Calls the dashboard directly instead of sending a request, so the observer is not told.
  board->RemoveControl(*FindAttr(control));
}

void TTester::SetVisibleControl(const std::string& control, const std::string& dashboard, bool visible) {
  const TUID uid = FindAttr(control)->UID();
  std::vector<TControlRef>& list = FirstView(dashboard)->Settings.ActiveFiltersList;
  // Removing first keeps the control in the list at most once. Showing a control that is already
  // listed moves it to the end: showing A in [A, B] gives [B, A].
  std::erase_if(list, [&](const TControlRef& entry) { return entry.UID == uid; });
  if (!visible) return;
  TControlRef entry;
  entry.UID = uid;
  list.push_back(entry);
}

void TTester::CheckVisibleControl(const std::string& control, const std::string& dashboard, bool expected) {
  // Entries are compared by UID, so a renamed control still matches. With expected false the check
  // passes when the control is not listed.
  const TUID uid = FindAttr(control)->UID();
  const std::vector<TControlRef>& list = FirstView(dashboard)->Settings.ActiveFiltersList;
  const bool listed = std::any_of(list.begin(), list.end(), [&](const TControlRef& entry) { return entry.UID == uid; });
  Check(listed == expected, "");
}

// --- Further tasks ---

void TTester::DragOverNavigation(const std::string& dashboard, const std::string& group) {
  // An unknown dashboard fails at its assertion before anything is sent, while an unknown group
  // gives an empty target.
  const std::string source = DashboardNodeReference(dashboard).GetJSON();
  SendNavTreeTask({{"task", "DragOver"}, {"sourceObj", source}, {"targetObj", NavInfoGroupReference(group).GetJSON()}});
}

void TTester::MergeAttributes(const std::vector<std::string>& names, const std::string& choiceName,
                              const std::string& choiceValue) {
  // A merge needs at least two attributes; one or none fails here before a request is made.
  Check(names.size() >= 2, "");
  std::vector<std::string> items;
  for (const std::string& name : names) {
    TJSONObject reference;
    // The merged attributes are sent as full references, the choice name and choice value below as
    // bare UID text.
    FindAttr(name)->AddInfoToJSON(reference, false);
    items.push_back(reference.GetJSON());
  }
  SendItemListTask(nullptr, {{"task", "MergeAttributes"},
                             {"items", ArrayOf(items)},
                             {"ChoiceName", FindAttr(choiceName)->UID().ToString()},
                             {"ChoiceValue", FindAttr(choiceValue)->UID().ToString()},
                             {"HasConfirmation", "true"}});
}

// Works in two steps: the handler answers the task with a proposal, and that reply, unparsed, is
// the data with which the change is carried out. Both steps use the same application, and each is
// announced to the observer.
void TTester::ChangeAttributeTable(TApplication* application, TTableItem* attribute, TTable* table) {
  TApplication* app = ApplicationOr(application);
  const TRequestParameters proposal = {{"task", "ChangeAttributeTable"},
                                       {"storeid", "attrlist"},
                                       {"Table", lu::assert_not_null(table)->UID().ToString()},
                                       {"item", ShortAttributeRef(*lu::assert_not_null(attribute))}};
  Observe("HandleItemListRequest", proposal);
  const TRequestParameters change = {{"data", app->HandleItemListRequest(proposal, FUpdates)}};
  Observe("ExecuteChangeAttributeTable", change);
  // Quiet: the web request's warning about join items in the target is for the designer only.
  ExecuteChangeAttributeTable(change, *app, true);
}

void TTester::CheckAttributeValue(const std::string& typeName, const std::string& name, const std::string& reference) {
  // An item that resolves to a ghost for record 0 is read through the ghost; with any other
  // resolution the item itself is read.
  const auto valueOf = [&](const std::string& attributeName) {
    TTableItem* item = FindAttr(attributeName);
    TTableItem* resolved = item->ResolveForTable(0, nullptr);
    if (dynamic_cast<TTableItemGhost*>(resolved)) item = resolved;
    return item;
  };
  TTableItem* item = valueOf(name);
  const std::string value = item->ValueStringOfRecord(0);
  // "Error" is a reserved reference and not an attribute name: the item has to report value index
  // -3 for record 0. The value text is read before this only to appear in the message.
  if (reference == "Error") {
    Check(item->ValueIndexOfRecord(0) == -3,
          "Attribute " + name + " of type " + typeName + " should error, but does not, value = " + value);
    return;
  }
  // The comparison is between the texts of record 0, so 1 shown as "1" and as "1.0" counts as
  // different.
  const std::string expected = valueOf(reference)->ValueStringOfRecord(0);
  Check(value == expected,
        "Value of attribute " + name + " != value of attribute " + reference + " (" + value + "!=" + expected + ")");
}

}  // namespace DudizezAzevoz

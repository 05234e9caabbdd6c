// The fixture's lookups by qualified names ("<table>:<item>") and the designer's item-list tasks sent
// to the application's own handler.
#include "application/document/UApplication.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "lu/assert_not_null.h"
#include "model/UNodeTree.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFramework.h"

#include <rapidjson/document.h>

namespace DudizezAzevoz {

namespace {

// Splits at each colon and keeps empty parts: "T1:A1" gives {"T1", "A1"}, "T1:" gives {"T1", ""}
// and "a:b:c" gives three parts. The result is never empty, as even "" gives one empty part;
// callers check for exactly two before they index it.
std::vector<std::string> SplitQualifiedName(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t colon = name.find(':', start);
    // Without a further colon the count is npos, which makes substr take the rest of the text.
    // That last part is stored before the loop returns.
    parts.push_back(name.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

// The attribute of the path name, else of the user name; hidden ones never.
TTableItem* FindVisibleAttribute(const TTable& table, const std::string& name) {
  if (name.empty()) return nullptr;
  // The path name goes first, so when one item's path name equals another's user name, the path
  // name decides.
  if (TTableItem* item = table.FindAttribute(afPath, name, loSearchCurrentTableOnly)) return item;
  return table.FindAttribute(afUser, name, loSearchCurrentTableOnly);
}

// Takes the object by value so that callers can move their reference in; the item-list tasks
// expect a list even for one item.
std::string ItemListJson(TJSONObject item) {
  TJSONArray items;
  items.AddObject(item);
  return items.GetJSON();
}

}  // namespace

TTableItem* TTester::FindAttr(TApplication* application, const std::string& name) {
  const std::vector<std::string> parts = SplitQualifiedName(name);
  // Checked before parts[1] is read. A name with a second colon, such as "T1:A:B", is refused too,
  // so an item whose name contains a colon cannot be found this way.
  CheckEqualNumber(static_cast<int32_t>(parts.size()), 2, "");
  TTable* table = ApplicationOr(application)->MultiDataSet().GetTableByName(parts[0]);
  Check(table != nullptr, "FindAttr: Cannot find Table for (" + name + ")");
  TTableItem* item = FindVisibleAttribute(*table, parts[1]);
  Check(item != nullptr, "FindAttr: Cannot find Attr (" + name + ")");
  return item;
}

TTable* TTester::FindTable(TApplication* application, const std::string& name) {
  TTable* table = ApplicationOr(application)->MultiDataSet().GetTableByName(name);
  Check(table != nullptr, "FindTable: Cannot find table '" + name + "'");
  return table;
}

// Searches the fixture's current application; the overload below takes the table itself and so
// works for any application.
TAttributeGroup* TTester::FindAttributeGroup(const std::string& name) {
  const std::vector<std::string> parts = SplitQualifiedName(name);
  Check(parts.size() == 2);
  TTable* table = FApplication->MultiDataSet().GetTableByName(parts[0]);
  Check(table != nullptr, "FindAttr: Cannot find Table (" + name + ")");
  return FindAttributeGroup(table, parts[1]);
}

TAttributeGroup* TTester::FindAttributeGroup(TTable* table, const std::string& groupName) {
  TAttributeGroup* first = nullptr;
  int32_t count = 0;
  // The loop goes on after the first match in order to count: two groups with one name would make
  // a test depend on their order, so that fails instead of picking one.
  for (const auto& group : table->FAttributeGroups) {
    if (group->Name != groupName) continue;
    if (!first) first = group.get();
    ++count;
  }
  Check(count < 2, "Multiple attribute groups with the same name ('" + groupName + "') found");
  TAttributeGroup* found = first ? table->GetAttributeGroup(first->UID()) : nullptr;
  Check(found != nullptr, "Attribute group '" + groupName + "' not found");
  return found;
}

// An attribute whose path name matches wins over a group of the same name. A name that matches
// just a user name is searched among the groups, although FindAttr would find the attribute.
std::string TTester::AttributeOrGroupRef(TApplication* application, const std::string& name) {
  const std::vector<std::string> parts = SplitQualifiedName(name);
  Check(parts.size() == 2, "");
  TTable* table = ApplicationOr(application)->MultiDataSet().GetTableByName(parts[0]);
  Check(table != nullptr, "FindAttr: Cannot find Table (" + name + ")");
  TJSONObject object;
  // Only the path name: a user name that matches is no reason to skip the groups.
  if (TTableItem* item =
          parts[1].empty() ? nullptr : table->FindAttribute(afPath, parts[1], loSearchCurrentTableOnly)) {
    item->AddInfoToJSON(object, false);
    // The handlers need the node as well as the item. Its id comes from the table's attribute
    // tree, and an item without a node there fails at the assertion.
    object.Add("nodeid", lu::assert_not_null(table->AttributeTree.FindNode(item->UID()))->NodeId);
    return object.GetJSON();
  }
  // Fails the test itself when no group or more than one has the name, so the pointer is not
  // tested again.
  TAttributeGroup* group = FindAttributeGroup(table, parts[1]);
  object.AddObject("name", ApplicationStringToJSON(group->Name));
  object.Add("type", "attributegroup");
  object.Add("itemid", group->UID());
  object.Add("nodeid", lu::assert_not_null(table->AttributeTree.FindNode(group->UID()))->NodeId);
  return object.GetJSON();
}

void TTester::CheckNotNull(const void* pointer, const std::string& message, std::source_location where) {
  // The caller's location is handed on, so that a failure is reported at the test's line and not
  // at this one.
  Check(pointer != nullptr, message, where);
}

void TTester::Observe(const std::string& handler, const TRequestParameters& params) {
  // The observer is optional; without one nothing is recorded and the task still runs.
  if (FTaskObserver) FTaskObserver(handler, params);
}

// The handler's reply is dropped. Code that needs it, such as NewAttribute or
// ChangeAttributeTable, calls the handler itself.
void TTester::SendItemListTask(TApplication* application, const TRequestParameters& params) {
  Observe("HandleItemListRequest", params);
  ApplicationOr(application)->HandleItemListRequest(params, FUpdates);
}

void TTester::DeleteAttribute(TApplication* application, const std::string& name) {
  // The attribute is searched in the same application that receives the task, so a second
  // application's table can be used.
  DeleteTableItem(application, FindAttr(application, name));
}

void TTester::DeleteTableItem(TApplication* application, TTableItem* item) {
  TJSONObject reference;
  item->AddInfoToJSON(reference, false);
  SendItemListTask(application, {{"task", "delete"}, {"items", ItemListJson(std::move(reference))}});
}

// Deletes an attribute or an attribute group, whichever the name refers to; the reference is
// finished JSON text and is therefore added raw.
void TTester::DeleteItem(TApplication* application, const std::string& name) {
  TJSONArray items;
  items.AddRaw(AttributeOrGroupRef(application, name));
  SendItemListTask(application, {{"task", "delete"}, {"items", items.GetJSON()}});
}

void TTester::DeleteTableGroup(TApplication* application, const std::string& name) {
  TTableGroup* group = ApplicationOr(application)->MultiDataSet().GetTableGroupByName(name);
  // Checked before the UID is read, so an unknown group throws and no request is sent.
  if (!group) throw std::runtime_error("Object is nullptr");
  TJSONObject reference;
  reference.Add("itemid", group->UID());
  reference.Add("type", "tablegroup");
  SendItemListTask(application, {{"task", "delete"}, {"items", ItemListJson(std::move(reference))}});
}

void TTester::SetAvailability(TApplication* application, const std::string& name, AttributeAvailability availability) {
  TTableItem* item = FindAttr(application, name);
  // Hidden and private have their own words, and any other availability is sent as "normal".
  const std::string text = availability == aaHidden ? "hidden" : availability == aaPrivate ? "private" : "normal";
  TJSONObject reference;
  item->AddInfoToJSON(reference, false);
  SendItemListTask(
      application,
      {{"task", "SetAvailability"}, {"availability", text}, {"items", ItemListJson(std::move(reference))}});
}

std::shared_ptr<TBXMLDocument> JsonTextToDocument(const std::string& text) {
  return JsonTextToDocument(text, JsonExpectObject);
}

std::shared_ptr<TBXMLDocument> JsonTextToDocument(const std::string& text, int32_t expectedKind) {
  rapidjson::Document json;
  ParseJson(json, text, expectedKind, false);
  auto document = std::make_shared<TBXMLDocument>();
  // The JSON members end up below a "root" element of their own, so readers find the content one
  // level under the document's root.
  JSONToBXML(json, document->Root()->AddChild("root"));
  return document;
}

void LoadNodeTree(TNodeTree& tree, const std::string& text, int32_t textFormat, int32_t version) {
  // The stored tree is an array below "root", which the object readers of documents do not take.
  rapidjson::Document document;
  // The outer text has to be an object, since the tree is looked up as its "root" member; the
  // array inside is converted as it stands.
  ParseJson(document, text, JsonExpectObject, false);
  const auto root = document.FindMember("root");
  if (root == document.MemberEnd()) throw std::runtime_error("Object is nullptr");
  TBXMLNodePtr node = MakeBXMLNode("root");
  JSONToBXML(root->value, node);
  // The version belongs to the stored text, so that an older tree is read by the rules of its own
  // version, with the current minor version passed beside it.
  tree.tofromXML(
      TLoadSave(TLoadSaveEnum::FromInt(textFormat), TVersionSet(version, {}), ApplicationCurrentMinorVersion), node);
}

}  // namespace DudizezAzevoz

/*
 * Reads and writes the items of two kinds of trees, one linked by identifiers and one by list
 * indexes. Each tofromXML serves both directions, with the TLoadSave it is given deciding whether
 * members are filled or stored. Text from the client is parsed by rapidjson, copied into BXML
 * nodes and then read by the same tofromXML code in the front-end JSON mode. Items of the
 * index-linked tree reach their parents through Owner, so climbing the tree works only while that
 * points to the list.
 */
#include "storage/UGroupedList.h"

#include "UAssert.h"
#include "lu/on_leave.h"
#include "json/UParseJson.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <rapidjson/document.h>

#include <exception>
#include <iterator>

namespace DudizezAzevoz {

namespace {

// Fills both directions from the rows of the .def file. It runs during static initialization, so a
// kind without a row or a name used twice shows at program start.
TGroupedListItemTypeTextMap MakeGroupedListItemTypeTexts() {
  const std::pair<TGroupedListItemTypeDef, std::string> rows[] = {
#define STORAGE_GROUPED_LIST_TYPE(value, name) {value, name},
#include "storage/UGroupedListItemTypes.def"
  };
  TGroupedListItemTypeTextMap ret;
  for (const auto& [value, text] : rows) {
    ret.first.emplace(value, text);
    ret.second.emplace(text, value);
  }
  // This relies on the kinds being numbered from 0 to Count - 1 without gaps.
  for (int32_t i = 0; i < TGroupedListItemType::Count; ++i) {
    const auto x = static_cast<TGroupedListItemTypeDef>(i);
    LU_ASSERT_AT(ret.first.contains(x), 77, "");
  }
  // With every value present, as many rows as values means each has exactly one; the names must differ
  // too, or a name would read back as another kind.
  LU_ASSERT(ret.first.size() == std::size(rows) && ret.second.size() == std::size(rows));
  return ret;
}

}  // namespace

const TGroupedListItemTypeTextMap GroupedListItemTypeTexts = MakeGroupedListItemTypeTexts();

TNamedGroup::~TNamedGroup() = default;

void TNamedGroup::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // The test comes before any child node is asked for, so a skipped group leaves the node as it
  // was. It uses the FUID held before this call, in a load too.
  if (ToFrom.SkipsNamedGroup(FUID)) return;
  ToFrom.ReportMemberName("FUID");
  FUID.tofromXML(ToFrom, node->GetOrAddChild("FUID"));
  ToFrom.tofromDisplayText(node, Name, "Name", "");
}

void TSmallGroupedListItem::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  NodeId.tofromXML(ToFrom, node->GetOrAddChild("nodeid"));
  ToFrom.tofromRefNode(node, Parent, "parentid");
  ToFrom.tofromRefNode(node, Item, "itemid");
  if (!ToFrom.isJson()) {
    ToFrom.tofromEnum(node, Type, "type", TGroupedListItemType(glUnknown));
    return;
  }
  // The local text carries the kind in both directions: a save fills it before tofromString, a
  // load decodes it afterwards. The order of the three steps therefore matters.
  std::string text;
  if (ToFrom.isSaving()) {
    const auto it = GroupedListItemTypeTexts.first.find(Type);
    // A kind without a row is saved as the empty text.
    if (it != GroupedListItemTypeTexts.first.end()) text = it->second;
  }
  ToFrom.tofromString(node, text, "type", "");
  if (ToFrom.isLoading()) {
    const auto it = GroupedListItemTypeTexts.second.find(text);
    // An unknown name is no error in a load but gives glUnknown.
    Type = it == GroupedListItemTypeTexts.second.end() ? glUnknown : it->second;
  }
}

TSmallGroupedListItem TSmallGroupedListItem::FromFrontEndJson(const std::string& text) {
  rapidjson::Document document;
  ParseJson(document, text, JsonExpectObject, false);
  const TBXMLNodePtr node = MakeBXMLNode("item");
  JSONToBXML(document, node);
  TSmallGroupedListItem item;
  item.tofromXML(TLoadSave(lseLoadFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  return item;
}

std::vector<TSmallGroupedListItem> ParseSmallGroupedListItems(const std::string& text) {
  std::vector<TSmallGroupedListItem> items;
  if (text.empty()) return items;
  rapidjson::Document document;
  ParseJson(document, text, JsonExpectArray, false);
  const TLoadSave load(lseLoadFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  for (const rapidjson::Value& value : document.GetArray()) {
    // The items read so far are in a local list, so a bad element in the middle discards them all.
    if (!value.IsObject()) throw JsonError("Expected JSON object.");
    const TBXMLNodePtr node = MakeBXMLNode("item");
    JSONToBXML(value, node);
    items.emplace_back().tofromXML(load, node);
  }
  return items;
}

void TGroupedListItem::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromInt64(node, NodeId, "nodeid");
  ToFrom.tofromString(node, Name, "name", "");
  ToFrom.tofromString(node, Type, "type", "");
  ToFrom.tofromString(node, SubType, "subtype", "");
  ToFrom.tofromInt64(node, ParentId, "parentid");
  AttributeId.tofromXMLOrNull(ToFrom, node->GetOrAddChild("attributeid"));
  ToFrom.tofromBool(node, Opened, "opened", true);
  ToFrom.tofromBool(node, Enabled, "enabled", true);
  // Type has to be read before this point, because in a load it decides which member receives
  // "itemid". With "table" the value goes to ItemUID and ItemId stays untouched; with a type not
  // named here it goes to ItemId as plain text.
  if (Type == "attribute" || Type == "table" || Type == "view" || Type == "dashboard") {
    ItemUID.tofromXMLOrNull(ToFrom, node->GetOrAddChild("itemid"));
  } else {
    ToFrom.tofromString(node, ItemId, "itemid", "");
  }
  if (ToFrom.Mode() == lseSaveJson || ToFrom.Mode() == lseSaveFrontEndJson) {
    const TBXMLNodePtr data = node->AddChild("data");
    data->SetValue(Data.GetJSON());
    data->FType = lutJSON;
  }
}

// Climbs by index from parent to parent. With item 1 under item 0 and item 2 under item 1, asking
// item 2 about 0 fails on its own numbers 2 and 1, then moves to item 1, whose ParentId is 0, and
// answers true. Without an Owner only the first test counts.
bool TGroupedListItem::IsInSubtreeOf(int64_t nodeId) const {
  if (NodeId == nodeId || ParentId == nodeId) return true;
  // Follow the chain iteratively; more steps than items means a cycle in damaged data.
  const TGroupedListItem* item = this;
  for (size_t steps = 0; item->Owner != nullptr && item->ParentId >= 0; ++steps) {
    const auto& items = item->Owner->Items;
    // Two items that are each other's parent end here: with a list of two, the steps 0 to 2 are
    // followed and step 3 answers false.
    if (item->ParentId >= static_cast<int64_t>(items.size()) || steps > items.size()) return false;
    item = &items[static_cast<size_t>(item->ParentId)];
    if (item->NodeId == nodeId || item->ParentId == nodeId) return true;
  }
  return false;
}

TGroupedList::TGroupedList() : Root(this) {
  // Top-level items have ParentId -1 and so match the root's NodeId. The root's own -2 is
  // negative, which ends a climb, and differs from the -3 of an item not yet linked.
  Root.NodeId = -1;
  Root.ParentId = -2;
  Root.Type = "root";
}

void TGroupedList::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const std::string& name) {
  ToFrom.tofromGroupedListItems(ToFrom.tofromList(node, name), *this);
  if (ToFrom.isLoading())
    for (TGroupedListItem& item : Items) item.Owner = this;
}

void TGroupedList::FromFrontEndJson(const std::string& text) {
  // Clearing first means that an empty text and a parse failure both leave the list empty.
  Items.clear();
  if (text.empty()) return;
  rapidjson::Document json;
  ParseJson(json, text, JsonExpectArray, false);
  // An element that is an array would become an array node to which the item reader adds named keys,
  // and the client's text would reach the document's assertion; so it is refused before the list is
  // read. Any other element that is no object holds no keys and reads as an item of the defaults.
  for (const rapidjson::Value& element : json.GetArray())
    if (element.IsArray()) throw JsonError("Expected JSON object.");
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  JSONToBXML(json, root);
  // Comparing the counts, not just testing for an exception, keeps the items when this runs during
  // the unwinding of some earlier exception and succeeds itself.
  const lu::on_leave emptyOnFailure([&, count = std::uncaught_exceptions()] {
    if (std::uncaught_exceptions() > count) Items.clear();
  });
  FrontEndLoadContext(document, lseLoadFrontEndJson).tofromGroupedListItems(root, *this);
}

TGroupedListItem& TGroupedList::Add(int64_t parentId) {
  TGroupedListItem& item = Items.emplace_back(this);
  // The index is taken after the insertion: the first item gets 0, the second 1. Removing or
  // reordering items would break the links.
  item.NodeId = static_cast<int64_t>(Items.size()) - 1;
  item.ParentId = parentId;
  return item;
}

std::vector<TGroupedListItem> GroupedListItemsFromJson(const std::string& text) {
  TGroupedList list;
  list.FromFrontEndJson(text);
  // The local list ends here, which is why the items must not point to it.
  return std::move(list.Items);
}

}  // namespace DudizezAzevoz

#pragma once

#include "UEnumerations.h"
#include "json/UJSONBuilder.h"
#include "lu/enums.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;

// The kind names of the application tree as the front end sees them, both ways (UGroupedListItemTypes.def).
struct TGroupedListItemTypeTextMap {
  std::map<TGroupedListItemTypeDef, std::string> first;
  std::map<std::string, TGroupedListItemTypeDef> second;
};
// Built once at start-up; every kind has its name.
extern const TGroupedListItemTypeTextMap GroupedListItemTypeTexts;

// A named group with an identifier: the base of colour, table, attribute and navigation groups.
class TNamedGroup : public TMixinUID {
 public:
  std::string Name;

  // Skipped for identifiers the listing pass excludes and under roSkipNamedGroups.
  virtual void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  virtual ~TNamedGroup();
};

class TColorGroup : public TNamedGroup {};
class TTableGroup : public TNamedGroup {};

// A node of the identifier-keyed trees (navigation, tables, colour groups).
struct TSmallGroupedListItem {
  TUID NodeId;
  TUIDAndName Parent;
  TUIDAndName Item;
  TGroupedListItemType Type = glUnknown;

  // The key of the id-keyed containers; unlike TMixinUID::UID, an empty id is returned, not asserted,
  // so that the containers can refuse it themselves.
  TUID UID() const { return NodeId; }

  // The kind goes as its text in the JSON modes ("niDashboard" for glDashboard), as a number elsewhere.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // One item from a JSON object text in the front end's form; other text fails with the JSON reader's
  // errors.
  static TSmallGroupedListItem FromFrontEndJson(const std::string& text);
};

// The designer's list of tree items in a request parameter: a JSON array of objects with "nodeid",
// "parentid", "itemid" and "type", read in the front-end JSON form; an empty text is no item. Text that
// is not such an array fails with the JSON reader's errors.
std::vector<TSmallGroupedListItem> ParseSmallGroupedListItems(const std::string& text);

class TGroupedList;

// An item of an index-linked tree with free-form JSON data: NodeId is its index
// in the list, ParentId its parent's index (-1 under the root, -3 not yet linked).
struct TGroupedListItem {
  TGroupedList* Owner = nullptr;
  int64_t NodeId = -3;
  std::string Name;
  std::string ItemId;
  TUID ItemUID;
  std::string Type;
  std::string SubType;
  TUID AttributeId;
  int64_t ParentId = -3;
  TJSONObject Data;
  bool Opened = false;
  bool Enabled = true;

  explicit TGroupedListItem(TGroupedList* owner = nullptr) : Owner(owner) {}

  // Data is written (as JSON, verbatim) only by JSON saves and is not read back;
  // after such a save it accepts no further members.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

  // True for the item itself and its parent; otherwise follows the parent chain.
  // A broken chain (an index outside the list, or a cycle) answers false.
  bool IsInSubtreeOf(int64_t nodeId) const;
};

class TGroupedList {
 public:
  std::vector<TGroupedListItem> Items;
  TGroupedListItem Root;

  TGroupedList();
  TGroupedList(const TGroupedList&) = delete;
  TGroupedList& operator=(const TGroupedList&) = delete;

  // The new item's reference is valid until the next addition.
  TGroupedListItem& Add(int64_t parentId);
  // The items as an array named by the member; Root is not stored. Items read point to this list.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, const std::string& name);
  // Replaces the items with those of a JSON array text from the client, read at the text's versions
  // (this program's without a version header); the empty text gives none. The items point to no list.
  // Text that is no JSON array, or an element that is no object ("Expected JSON object."), throws
  // JsonError and leaves the list empty.
  void FromFrontEndJson(const std::string& text);
};

// The items of a front-end JSON array of grouped-list items; an empty text gives none. Text that is no JSON
// array, or an element that is no object ("Expected JSON object."), throws JsonError.
std::vector<TGroupedListItem> GroupedListItemsFromJson(const std::string& text);

}  // namespace DudizezAzevoz

#pragma once

#include "model/UNodeTree.h"
#include "model/UUIDColor.h"
#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lu {
class constmapview;
}

namespace DudizezAzevoz {

struct Nodes;
class TApplication;
class TBXMLNode;
class TLoadSave;
class TMergeConflict;
struct TLUColor;

// The placement of a new tree node: after the target among its siblings; any other value puts it under the
// target (which may be the root).
inline constexpr int32_t ColorNodeDragAfter = 1;

// The application's catalogue of named colours, the groups that organise them and the designer's tree of
// both; it resolves the colour references that model classes hold into colour values.
class TColorManager {
 public:
  // Added to the HSL lightness (0..1) of every resolved colour.
  float LightnessOffset = 0;
  // The lowest alpha of every resolved colour, in percent; values outside 0..100 count as the nearer end.
  int32_t MinimumOpacity = 0;
  TNodeTree ColorTree;
  std::unordered_map<TUID, TUIDColor> Colors;
  std::unordered_map<TUID, TColorGroup> ColorGroups;

  TColorManager() = default;
  TColorManager(const TColorManager&) = delete;
  TColorManager& operator=(const TColorManager&) = delete;
  virtual ~TColorManager();

  // "Colors", "ColorTree" and "ColorGroups"; "LightnessOffset" and "MinimumOpacity" only in the JSON
  // modes. Colours and groups are written in ascending UID order, into empty arrays only (assertion).
  // A stored colour or group without UID is refused with lu::exception.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

  // The displayed value of a reference. A named colour that is not in the catalogue gives opaque green
  // and an error line in the log.
  uint32_t ResolveColor(const TLUColor& color) const;
  // The entry, or none; valid until the entry is removed.
  TUIDColor* FindColor(const TUID& uid);

  // A new node with a random id for the item, placed relative to the target. A failed placement (a
  // target outside the tree) leaves the tree as it was and throws lu::AbandonChangesError.
  TSmallGroupedListItem* AddTreeNode(const TUID& item, const TUID& target, int32_t placement,
                                     TGroupedListItemType kind);
  // A new node every time, also for a colour that has one; then inserts or overwrites the entry.
  void SetColor(TUIDColor color, const TUID& target, int32_t placement);
  TSmallGroupedListItem* AddGroup(TColorGroup group, const TUID& target, int32_t placement);

  // The catalogued colours of the colour nodes below the node, at any depth, in tree order; nodes below a
  // colour node are not searched.
  std::vector<TUIDColor*> CollectGroupColors(const TUID& nodeId);
  // Removes the first node of the colour and its entry. The id is a copy: callers hand in the entry's own.
  void RemoveColor(TUID colid);
  // Removes the group and the groups nested in it (entries and nodes) and returns the colours below them,
  // which stay in the catalogue for the caller. Nothing for a group without a group node.
  std::vector<TUIDColor*> RemoveGroup(const TUID& groupId);
  // Each reference of the application to one of the colours becomes a custom colour of the same value;
  // then the colour is removed.
  void RemoveColorReferencesFromApplication(const std::vector<TUIDColor*>& colors, TApplication* application);
  // Every colour reference of the application, handed to the visitor, which may change it.
  static void VisitColorReferences(TApplication& application, const std::function<void(TLUColor&)>& visit);

  // The section "ColorManager" of base, mine and theirs (any may be missing): colours and groups as lists
  // keyed by their UIDs, one conflict below parent for each entry that the two sides changed apart, then
  // the tree. A tree node whose colour or group its version lacks fails with lu::exception "Not found.".
  static void ThreewayMerge(const Pointers<TColorManager>& managers, Nodes& nodes, TMergeConflict& parent);

  // The designer's colour list ("colorlist"): the list itself ("getAllList") and the editing tasks on
  // it, by "task"; the reply's JSON text. Tasks that change the application add ruSettings. An unknown
  // task fails with "Invalid URL parameters: ", a malformed id or item with its reader's error; an
  // invalid colour value is no error: nothing changes and the reply is "[]".
  std::string GetReplyStore(const lu::constmapview& params, TRequestUpdateSet& updates, TApplication& application);

 private:
  // Colour and group nodes below the node, in tree order, without descending below colour nodes.
  std::vector<const TSmallGroupedListItem*> NodesBelow(const TUID& nodeId) const;
};

// A colour value of a request: decimal text of an ARGB value, 0..4294967295. False for anything else
// (a sign, a larger number, a name), with the value untouched.
bool ParseColorValue(const std::string& text, uint32_t& value);

}  // namespace DudizezAzevoz

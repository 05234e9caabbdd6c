#include "application/document/UColorManager.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/merge/UItemConflictKinds.h"
#include "application/document/USerializationVisitors.h"
#include "model/UColorHSL.h"
#include "log/ULogging.h"
#include "merge/UThreewayMerge.h"
#include "lu/exception.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr uint32_t UnknownColorValue = 0xFF00FF00u;

// Percent to alpha; the clamp keeps any stored percentage inside the alpha byte.
int32_t MinimumAlpha(int32_t minimumOpacity) {
  return static_cast<int32_t>(std::lround(std::clamp(minimumOpacity, 0, 100) * 2.55));
}

// A NaN offset counts as below 0.
float ClampedLightness(float lightness) {
  if (!(lightness > 0)) return 0;
  return lightness > 1 ? 1 : lightness;
}

// The entries of a UID-keyed map as an array: saved in ascending UID order so that equal catalogues give
// equal documents; loading replaces the map.
template <class T>
void tofromKeyedArray(const TLoadSave& ToFrom, const TBXMLNodePtr& array, std::unordered_map<TUID, T>& map,
                      const char* damage) {
  if (ToFrom.isSaving()) {
    LU_ASSERT_REPORT(array->FChildNodes.empty() && array->FValue.empty(), "x->empty() && x->Text().empty()",
                     __LINE__, "");
    std::vector<T*> entries;
    entries.reserve(map.size());
    for (auto& [uid, entry] : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const T* a, const T* b) { return a->FUID < b->FUID; });
    for (T* entry : entries) entry->tofromXML(ToFrom, array->AddChild(""));
    return;
  }
  map.clear();
  for (const TBXMLNodePtr& element : ChildNodesOf(array)) {
    T entry;
    entry.tofromXML(ToFrom, element);
    // An entry without a UID is refused, not kept under the empty UID: every entry is keyed by its
    // own UID, and reading the UID of one that has none is an assertion, so a damaged file would
    // reach it.
    if (entry.FUID.empty()) throw lu::exception(damage);
    const TUID uid = entry.FUID;
    map.insert_or_assign(uid, std::move(entry));
  }
}

// The entry of a UID-keyed catalogue map in one version; none for a missing version or entry.
template <class T>
T* EntryIn(std::unordered_map<TUID, T>* map, const TUID& uid) {
  if (map == nullptr) return nullptr;
  const auto found = map->find(uid);
  return found == map->end() ? nullptr : &found->second;
}

// One list of the catalogue merged by its key; each entry the two sides changed apart becomes a conflict
// of the kind under parent, named after the entry as mine, else theirs, else base has it.
template <class Conflict, class T>
void MergeKeyedList(const Pointers<std::unordered_map<TUID, T>>& maps, Nodes& nodes, const std::string& key,
                    const std::string& kind, TMergeConflict& parent) {
  TUIDVectorMergeOptions options;
  options.Include(uvmoKeepOnDelete);
  options.Include(uvmoDiffSkipList);
  nodes.MergeUIDArray(
      TMergeItemCallback([&](Nodes& item, const TUID& uid, MergeResult result) {
        LU_ASSERT_REPORT(result != mrSucces, "mergeresult != mrSucces", __LINE__, "");
        const Pointers<T> entries{EntryIn(maps.Base, uid), EntryIn(maps.Mine, uid), EntryIn(maps.Thrs, uid)};
        const T* shown = entries.Mine ? entries.Mine : entries.Thrs ? entries.Thrs : entries.Base;
        LU_ASSERT(shown != nullptr);
        auto conflict = std::make_unique<Conflict>(&parent);
        conflict->FMessage = kind + " '" + shown->Name + "'";
        conflict->ItemID = shown->FUID;
        if (conflict->ProcessMergeResult(item, result, entries)) parent.AddChildConflict(std::move(conflict));
      }),
      key, uidmrIgnoreOrder, parent, options);
}

}  // namespace

void TColorManager::ThreewayMerge(const Pointers<TColorManager>& managers, Nodes& nodes, TMergeConflict& parent) {
  const auto colors = [](TColorManager* manager) { return manager ? &manager->Colors : nullptr; };
  const auto groups = [](TColorManager* manager) { return manager ? &manager->ColorGroups : nullptr; };
  if (nodes.HasChild("Colors")) {
    Nodes list = nodes.Child("Colors");
    MergeKeyedList<TColorConflict, TUIDColor>(
        {colors(managers.Base), colors(managers.Mine), colors(managers.Thrs)}, list, "UID", "Color", parent);
  }
  if (nodes.HasChild("ColorGroups")) {
    Nodes list = nodes.Child("ColorGroups");
    MergeKeyedList<TColorGroupConflict, TColorGroup>(
        {groups(managers.Base), groups(managers.Mine), groups(managers.Thrs)}, list, "FUID", "Color group", parent);
  }
  if (nodes.HasChild("ColorTree")) {
    Nodes tree = nodes.Child("ColorTree");
    const auto treeOf = [](TColorManager* manager) { return manager ? &manager->ColorTree : nullptr; };
    TNodeTree::ThreewayMerge(
        {treeOf(managers.Base), treeOf(managers.Mine), treeOf(managers.Thrs)}, tree, parent,
        [&managers](TMergeResolveOption option, const TSmallGroupedListItem* node) -> std::string {
          // The root, and a parent that version lacks, come as no node and have no name: failing here
          // would fail the whole merge of a node moved to the root.
          if (node == nullptr) return std::string();
          TColorManager* version = option == mroMine     ? managers.Mine
                                   : option == mroTheirs ? managers.Thrs
                                                         : managers.Base;
          if (version != nullptr && node->Type == glColor)
            if (const TUIDColor* color = EntryIn(&version->Colors, node->Item.UID)) return color->Name;
          if (version != nullptr && node->Type == glColorGroup)
            if (const TColorGroup* group = EntryIn(&version->ColorGroups, node->Item.UID)) return group->Name;
          throw lu::exception("Not found.");
        });
  }
}

// The whole application is written, so every colour reference of the model meets the visitor: tables
// and items, dashboards with their items, views, levels, overlays and charts. The document is thrown
// away; the visitor's changes stay in the model.
void TColorManager::VisitColorReferences(TApplication& application, const std::function<void(TLUColor&)>& visit) {
  TLoadSaveContext context;
  context.Kind = rtProcessColors;
  context.OnColor = visit;
  const ISerialize object = MakeISerialize(application);
  SerializeToNewBXML(application, context, *object);
}

TColorManager::~TColorManager() = default;

void TColorManager::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  tofromKeyedArray(ToFrom, node->GetOrAddChild("Colors", lutArray), Colors,
                   "Unable to load the colors: a color has no UID");
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorColorTree)) {
    ColorTree.tofromXML(ToFrom, node->GetOrAddChild("ColorTree", lutArray));
  } else {
    ColorTree.Clear();
    for (const auto& [uid, color] : Colors) AddTreeNode(uid, TUID::TreeRootId(), 0, glColor);
  }
  // Such a load leaves the groups as they are, as it does elsewhere.
  const bool skipGroups = ToFrom.isLoading() && ToFrom.Context() && ToFrom.Context()->SkipNamedGroups;
  if (!skipGroups)
    tofromKeyedArray(ToFrom, node->GetOrAddChild("ColorGroups", lutArray), ColorGroups,
                     "Unable to load the color groups: a group has no UID");
  if (ToFrom.isJson()) {
    ToFrom.tofromFloat(node, LightnessOffset, "LightnessOffset", 0);
    ToFrom.tofromInt(node, MinimumOpacity, "MinimumOpacity", 0);
  }
}

uint32_t TColorManager::ResolveColor(const TLUColor& color) const {
  const int32_t minimumAlpha = MinimumAlpha(MinimumOpacity);
  uint32_t value = color.Color;
  if (color.Type != cmCustom) {
    const auto it = Colors.find(color.UID);
    if (it != Colors.end()) {
      value = it->second.Color;
    } else {
      value = UnknownColorValue;
      Log("Error: Invalid color reference, please scan the application for the error's location: " +
          color.UID.ToString() + ".");
    }
  }
  const THSL hsl = RGBToHSL(value);
  const uint32_t rgb = HSLToRGB(hsl.Hue, hsl.Saturation, ClampedLightness(hsl.Lightness + LightnessOffset)) & 0xFFFFFFu;
  const int32_t alpha = std::max(static_cast<int32_t>(value >> 24), minimumAlpha);
  return (static_cast<uint32_t>(alpha) << 24) | rgb;
}

TUIDColor* TColorManager::FindColor(const TUID& uid) {
  const auto it = Colors.find(uid);
  return it == Colors.end() ? nullptr : &it->second;
}

// A node that names nothing would break the tree's invariants, so a failed placement takes it out again.
TSmallGroupedListItem* TColorManager::AddTreeNode(const TUID& item, const TUID& target, int32_t placement,
                                                  TGroupedListItemType kind) {
  const TUID nodeId = TUID::CreateUnique();
  TSmallGroupedListItem* node = ColorTree.AddNode(nodeId);
  try {
    node->Item = {item, ""};
    node->Type = kind;
    node->Parent = {TUID::TreeRootId(), ""};
    ColorTree.DragNode(nodeId, target, placement == ColorNodeDragAfter ? "DragAfter" : "DragOver");
  } catch (const lu::exception& e) {
    ColorTree.Remove(nodeId);
    throw lu::AbandonChangesError(std::string("Add color: ") + e.what());
  }
  return node;
}

void TColorManager::SetColor(TUIDColor color, const TUID& target, int32_t placement) {
  const TUID uid = color.UID();
  AddTreeNode(uid, target, placement, glColor);
  Colors.insert_or_assign(uid, std::move(color));
}

TSmallGroupedListItem* TColorManager::AddGroup(TColorGroup group, const TUID& target, int32_t placement) {
  const TUID uid = group.UID();
  TSmallGroupedListItem* node = AddTreeNode(uid, target, placement, glColorGroup);
  ColorGroups.insert_or_assign(uid, std::move(group));
  return node;
}

std::vector<const TSmallGroupedListItem*> TColorManager::NodesBelow(const TUID& nodeId) const {
  std::unordered_map<TUID, std::vector<const TSmallGroupedListItem*>> children;
  for (const auto& node : ColorTree) children[node->Parent.UID].push_back(node.get());
  std::vector<const TSmallGroupedListItem*> result;
  std::vector<const TSmallGroupedListItem*> pending;
  // A damaged tree may run in a circle; each node is listed once.
  std::unordered_set<const TSmallGroupedListItem*> seen;
  const auto push = [&](const TUID& parent) {
    const auto it = children.find(parent);
    if (it == children.end()) return;
    for (auto child = it->second.rbegin(); child != it->second.rend(); ++child)
      if (!seen.contains(*child)) pending.push_back(*child);
  };
  push(nodeId);
  while (!pending.empty()) {
    const TSmallGroupedListItem* node = pending.back();
    pending.pop_back();
    if (!seen.insert(node).second) continue;
    result.push_back(node);
    if (node->Type != glColor) push(node->NodeId);
  }
  return result;
}

std::vector<TUIDColor*> TColorManager::CollectGroupColors(const TUID& nodeId) {
  std::vector<TUIDColor*> result;
  for (const TSmallGroupedListItem* node : NodesBelow(nodeId)) {
    if (node->Type != glColor) continue;
    const auto it = Colors.find(node->Item.UID);
    if (it != Colors.end()) result.push_back(&it->second);
  }
  return result;
}

void TColorManager::RemoveColor(TUID colid) {
  LU_ASSERT_REPORT(!colid.empty(), "!colid.empty()", __LINE__, "");
  ColorTree.RemoveNode(colid);
  Colors.erase(colid);
}

// Nested groups go with the group: their nodes would otherwise hang off a parent that is gone.
std::vector<TUIDColor*> TColorManager::RemoveGroup(const TUID& groupId) {
  // Only a group's node: a colour's node of the same UID is no group to remove.
  const auto found = std::find_if(ColorTree.begin(), ColorTree.end(), [&](const auto& node) {
    return node->Item.UID == groupId && node->Type == glColorGroup;
  });
  if (found == ColorTree.end()) return {};
  const TSmallGroupedListItem* groupNode = found->get();
  const TUID groupNodeId = groupNode->NodeId;
  std::vector<TUIDColor*> colors = CollectGroupColors(groupNodeId);
  std::vector<std::pair<TUID, TUID>> nested;  // node id, group
  for (const TSmallGroupedListItem* node : NodesBelow(groupNodeId))
    if (node->Type == glColorGroup) nested.emplace_back(node->NodeId, node->Item.UID);
  for (const auto& [nodeId, group] : nested) {
    ColorGroups.erase(group);
    ColorTree.Remove(nodeId);
  }
  ColorGroups.erase(groupId);
  ColorTree.Remove(groupNodeId);
  return colors;
}

void TColorManager::RemoveColorReferencesFromApplication(const std::vector<TUIDColor*>& colors,
                                                         TApplication* application) {
  LU_ASSERT(application != nullptr);
  // Copies first: a colour listed twice (it had two nodes in a group) is gone after its first removal.
  std::vector<TUIDColor> removed;
  removed.reserve(colors.size());
  for (const TUIDColor* color : colors) removed.push_back(*color);
  for (const TUIDColor& color : removed) {
    VisitColorReferences(*application, [&color](TLUColor& reference) {
      if (reference.UID == color.FUID) reference = TLUColor{TUID(), "", color.Color, cmCustom};
    });
    RemoveColor(color.FUID);
  }
}

}  // namespace DudizezAzevoz

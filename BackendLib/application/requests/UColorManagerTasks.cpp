// The designer's colour list: the listing with its repairs of the tree, and the editing tasks on named
// colours and their groups.

#include "StringConvert.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/constmapview.h"
#include "lu/exception.h"
#include "model/ULUColor.h"
#include "service/UTaskTable.h"
#include "storage/UGroupedList.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace DudizezAzevoz {

namespace {

const char* const NewGroupName = "New group";

std::string HexRGB(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", value & 0xFFFFFFu);
  return text;
}

// Step 1 of the listing: one object per node in node-list order; the later nodes of a colour that
// has several are the duplicates.
std::string ListNodes(const TColorManager& manager, std::unordered_set<TUID>& listed, std::vector<TUID>& duplicates) {
  TJSONArray list;
  for (const auto& node : manager.ColorTree) {
    TJSONObject entry;
    entry.Add("itemid", node->Item.UID).Add("nodeid", node->NodeId).Add("parentid", node->Parent.UID);
    if (node->Type == glColor) {
      const auto found = manager.Colors.find(node->Item.UID);
      LU_ASSERT_MSG(found != manager.Colors.end(), "A colour node names a colour of the catalogue");
      if (!listed.insert(found->first).second) duplicates.push_back(node->NodeId);
      const TUIDColor& color = found->second;
      entry.Add("name", color.Name)
          .Add("color", HexRGB(color.Color))
          .Add("alpha", static_cast<int32_t>(color.Color >> 24))
          .Add("Type", 0)
          .Add("type", "color");
    } else if (node->Type == glColorGroup) {
      // A group missing from the catalogue is listed without a name, so that it can still be renamed or removed.
      const auto group = manager.ColorGroups.find(node->Item.UID);
      entry.AddObject("name", ApplicationStringToJSON(group == manager.ColorGroups.end() ? "" : group->second.Name))
          .Add("opened", true)
          .Add("type", "colorgroup");
    } else {
      LU_ASSERT_REPORT(false, "false", __LINE__, "Node type not expected");
    }
    list.AddObject(entry);
  }
  return list.GetJSON();
}

// The listing shows the tree as it was; its repairs show in the next one. Colours without a node are
// added in UID order, so that the repaired tree does not depend on the map's order.
std::string ColorList(TColorManager& manager) {
  std::unordered_set<TUID> listed;
  std::vector<TUID> duplicates;
  const std::string list = ListNodes(manager, listed, duplicates);
  std::vector<const TUIDColor*> unlisted;
  for (const auto& [uid, color] : manager.Colors) {
    LU_ASSERT_REPORT(uid == color.UID(), "pair.first == pair.second.UID()", __LINE__, "Faulty colors");
    if (!listed.contains(uid)) unlisted.push_back(&color);
  }
  std::sort(unlisted.begin(), unlisted.end(), [](const TUIDColor* a, const TUIDColor* b) { return a->FUID < b->FUID; });
  for (const TUIDColor* color : unlisted) {
    Log("Error: Color Added to tree: " + color->Name + ".");
    manager.AddTreeNode(color->FUID, TUID::TreeRootId(), 0, glColor);
  }
  for (const TUID& nodeId : duplicates) {
    const TSmallGroupedListItem* node = manager.ColorTree.Find(nodeId);
    if (!node) throw lu::exception("Object is nullptr");
    if (const TUIDColor* color = manager.FindColor(node->Item.UID))
      Log("Error: duplicate color removed from tree: " + color->Name + ".");
    manager.ColorTree.Remove(nodeId);
  }
  return list;
}

bool IsColorOf(const TColorManager& manager, const TSmallGroupedListItem& item) {
  return manager.Colors.contains(item.Item.UID);
}

bool IsConfirmed(const std::string& text) {
  bool confirmed = false;
  return TryStrToBool(text, confirmed) && confirmed;
}

// One request on the colour list with its selection read.
class TColorTasks {
 public:
  TColorTasks(TColorManager& manager, const lu::constmapview& params, TRequestUpdateSet& updates,
              TApplication& application)
      : Manager(manager),
        Params(params),
        Updates(updates),
        App(application),
        Items(ParseSmallGroupedListItems(params["items"])),
        Item(ParseListItem(params["item"])) {}

  std::string Run(const std::string& task);

 private:
  TColorManager& Manager;
  const lu::constmapview& Params;
  TRequestUpdateSet& Updates;
  TApplication& App;
  const std::vector<TSmallGroupedListItem> Items;
  const TSmallGroupedListItem Item;

  std::string AddColor();
  std::string EditColor();
  std::string AddGroup();
  std::string MergeColors();
  std::string Rename();
  std::string Duplicate();
  std::string Delete();
  std::string MapCustomColors();
  std::string AddAsNamedColor();
  std::string CutCopyPaste(bool changes);
  std::string Drag() {
    App.HandleDragDrop(Params.map(), Updates);
    Updates.Include(ruSettings);
    return "[]";
  }
  std::string Copy() { return CutCopyPaste(false); }
  std::string Paste() { return CutCopyPaste(true); }
  // A new colour of "name" with the value, placed at the target; the reply names it under the key.
  std::string NewColor(uint32_t value, const TUID& target, int32_t placement, const char* replyKey);

  [[noreturn]] void Refuse(const std::string& task) const {
    throw lu::exception("Invalid URL parameters: " + Params["type"] + ": " + task);
  }
};

std::string TColorTasks::Run(const std::string& task) {
  struct TTask {
    const char* Name;
    std::string (TColorTasks::*Member)();
  };
  static const TTask tasks[] = {
#define COLOR_LIST_TASK(name, member, parameters) {name, &TColorTasks::member},
#include "application/requests/UColorListTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) Refuse(task);
  return (this->*found->Member)();
}

std::string TColorTasks::AddColor() {
  Updates.Include(ruSettings);
  uint32_t value = 0;
  if (!ParseColorValue(Params["color"], value)) return "[]";
  TUID target = TUID::TreeRootId();
  int32_t placement = 0;
  if (IsColorOf(Manager, Item)) {
    target = Item.NodeId;
    placement = ColorNodeDragAfter;
  } else if (Manager.ColorGroups.contains(Item.Item.UID)) {
    target = Item.NodeId;
  }
  return NewColor(value, target, placement, "itemid");
}

std::string TColorTasks::NewColor(uint32_t value, const TUID& target, int32_t placement, const char* replyKey) {
  const TUID uid = TUID::CreateUnique();
  Manager.SetColor(TUIDColor(Params["name"], value, uid), target, placement);
  TJSONObject reply;
  reply.Add(replyKey, uid);
  return reply.GetJSON();
}

// Every value computed from colours is computed again, whether or not the colour was found.
std::string TColorTasks::EditColor() {
  uint32_t value = 0;
  if (!ParseColorValue(Params["color"], value)) return "[]";
  const TUID uid = TUID::FromString(Params["id"]);
  if (TUIDColor* color = Manager.FindColor(uid)) {
    color->Color = value;
    color->Name = Params["name"];
    Updates.Include(ruSettings);
  }
  for (TTable* table : App.MultiDataSet().GetTables())
    for (int32_t i = 0; i < table->AttributeCount(); ++i)
      table->AttributeAt(i)->DeInitialize("change color palette's color");
  return "[]";
}

// Every selected node is looked up before the group is made: a node the tree lacks refuses the task
// instead of failing halfway and leaving a new group with only some of the selection.
std::string TColorTasks::AddGroup() {
  for (const TSmallGroupedListItem& selected : Items)
    if (!Manager.ColorTree.Find(selected.NodeId))
      throw lu::exception("Color tree node not found: " + selected.NodeId.ToString());
  TColorGroup group;
  group.FUID = TUID::CreateUnique();
  group.Name = NewGroupName;
  const TUID target = Item.NodeId.empty() ? TUID::TreeRootId() : Item.NodeId;
  const TUID groupNode = Manager.AddGroup(std::move(group), target, ColorNodeDragAfter)->NodeId;
  for (const TSmallGroupedListItem& selected : Items)
    Manager.ColorTree.DragNode(selected.NodeId, groupNode, "DragOver");
  Updates.Include(ruSettings);
  return "[]";
}

// The colour merged into is checked first: merging into a stale or mistyped colour would remove the
// selected colours and leave their references naming no colour, so their colours would be lost.
// Then each selected colour is merged in turn; those before an item that is no colour stay merged.
std::string TColorTasks::MergeColors() {
  if (!IsConfirmed(Params["HasConfirmation"])) {
    std::vector<TUID> upstream;
    if (const std::unique_ptr<TApplication> committed = App.LoadCommittedVersion()) {
      for (const TSmallGroupedListItem& selected : Items)
        if (committed->ColorManager().Colors.contains(selected.Item.UID)) upstream.push_back(selected.Item.UID);
    }
    TJSONObject reply;
    reply.Add("ExistsInUpstream", upstream);
    return reply.GetJSON();
  }
  const TUID into = TUID::FromString(Params["mergeto"]);
  if (!Manager.Colors.contains(into)) throw lu::exception("Unknown color to merge into: " + into.ToString());
  for (const TSmallGroupedListItem& selected : Items) {
    if (!IsColorOf(Manager, selected))
      throw lu::exception("Unexpected non-color item: " + selected.Item.UID.ToString());
    const TUID merged = selected.Item.UID;
    Updates.Include(ruSettings);
    TColorManager::VisitColorReferences(App, [&](TLUColor& reference) {
      if (reference.UID != merged) return;
      reference.UID = into;
      reference.Name.clear();
    });
    if (merged != into) Manager.RemoveColor(merged);
  }
  return "[]";
}

std::string TColorTasks::Rename() {
  const std::string& name = Params["newname"];
  if (TUIDColor* color = Manager.FindColor(Item.Item.UID)) color->Name = name;
  if (const auto group = Manager.ColorGroups.find(Item.Item.UID); group != Manager.ColorGroups.end())
    group->second.Name = name;
  Updates.Include(ruSettings);
  return "[]";
}

std::string TColorTasks::Duplicate() {
  for (const TSmallGroupedListItem& selected : Items) {
    const TUIDColor* color = Manager.FindColor(selected.Item.UID);
    if (!color) continue;
    // A copy: adding to the catalogue may move its entries.
    TUIDColor copy(color->Name, color->Color, TUID::CreateUnique());
    Manager.SetColor(std::move(copy), selected.NodeId, ColorNodeDragAfter);
  }
  Updates.Include(ruSettings);
  return "[]";
}

std::string TColorTasks::Delete() {
  std::vector<TUIDColor*> colors;
  for (const TSmallGroupedListItem& selected : Items) {
    if (TUIDColor* color = Manager.FindColor(selected.Item.UID)) {
      colors.push_back(color);
    } else if (Manager.ColorGroups.contains(selected.Item.UID)) {
      const std::vector<TUIDColor*> below = Manager.RemoveGroup(selected.Item.UID);
      colors.insert(colors.end(), below.begin(), below.end());
    }
  }
  Manager.RemoveColorReferencesFromApplication(colors, &App);
  Updates.Include(ruSettings);
  return "[]";
}

// Only a custom value equal in all 32 bits becomes a reference.
std::string TColorTasks::MapCustomColors() {
  int32_t mapped = 0;
  for (const TSmallGroupedListItem& selected : Items) {
    const TUIDColor* color = Manager.FindColor(selected.Item.UID);
    if (!color) continue;
    const TUIDColor named = *color;
    TColorManager::VisitColorReferences(App, [&](TLUColor& reference) {
      if (reference.Type != cmCustom || reference.Color != named.Color) return;
      reference.Type = cmNormal;
      reference.UID = named.FUID;
      reference.Name.clear();
      ++mapped;
    });
  }
  if (mapped > 0) Updates.Include(ruSettings);
  TJSONObject reply;
  reply.Add("mappedcount", mapped);
  return reply.GetJSON();
}

std::string TColorTasks::AddAsNamedColor() {
  uint32_t value = 0;
  if (!ParseColorValue(Params["color"], value)) return "[]";
  Updates.Include(ruSettings);
  return NewColor(value, TUID::TreeRootId(), 0, "newid");
}

std::string TColorTasks::CutCopyPaste(bool changes) {
  std::string reply = App.HandleCutCopyPaste(Params.map(), Updates);
  if (reply.empty()) Refuse(Params["task"]);
  if (changes) Updates.Include(ruSettings);
  return reply;
}

}  // namespace

bool ParseColorValue(const std::string& text, uint32_t& value) {
  int64_t number = 0;
  if (!TryStrToInt64(text, number) || number < 0 || number > 0xFFFFFFFFll) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

std::string TColorManager::GetReplyStore(const lu::constmapview& params, TRequestUpdateSet& updates,
                                         TApplication& application) {
  const std::string& task = params["task"];
  if (task == "getAllList") return ColorList(*this);
  TColorTasks tasks(*this, params, updates, application);
  return tasks.Run(task);
}

}  // namespace DudizezAzevoz

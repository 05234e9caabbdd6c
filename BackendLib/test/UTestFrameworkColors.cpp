// The fixture's colour-editor tasks sent to the application's colour catalogue, and the check of the
// colour tree as a flat list.
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "lu/constmapview.h"
#include "test/UTestFramework.h"

namespace DudizezAzevoz {

namespace {

// The catalogue's order is the order of the colour tree's nodes.
template <class T>
const T* FirstByName(const TColorManager& manager, const std::unordered_map<TUID, T>& items, const std::string& name) {
  // The map has no order of its own, so the tree is walked and the map only looked into. When
  // several items share a name the first in the tree wins, and an item without a node is not
  // found.
  for (const auto& node : manager.ColorTree) {
    const auto it = items.find(node->Item.UID);
    if (it != items.end() && it->second.Name == name) return &it->second;
  }
  return nullptr;
}

// Names the item by its own UID, as the delete and rename tasks do. Drags use ColorReference
// instead, which gives the id of the tree node.
std::string ColorItemReference(const TUID& uid, const char* type) {
  TJSONObject object;
  object.Add("itemid", uid);
  object.Add("type", type);
  return object.GetJSON();
}

}  // namespace

void TTester::SendColorTask(const TRequestParameters& params) {
  // The request is observed before it is carried out, so it is noted even when the handler throws.
  Observe("TColorManager::GetReplyStore", params);
  FApplication->ColorManager().GetReplyStore(lu::constmapview(params), FUpdates, *FApplication);
}

// Returns a copy, so the colour stays usable after a task that changes or removes it in the
// catalogue. An unknown name throws.
TUIDColor TTester::FindColor(const std::string& name) {
  const TColorManager& manager = FApplication->ColorManager();
  const TUIDColor* color = FirstByName(manager, manager.Colors, name);
  if (!color) throw std::runtime_error("color not found");
  return *color;
}

TColorGroup TTester::FindColorGroup(const std::string& name) {
  const TColorManager& manager = FApplication->ColorManager();
  const TColorGroup* group = FirstByName(manager, manager.ColorGroups, name);
  if (!group) throw std::runtime_error("color group not found");
  return *group;
}

// Describes a drag source or target by its tree node. Colours are tried before groups, so a colour
// wins when both bear the name.
TJSONObject TTester::ColorReference(const std::string& name) {
  const TColorManager& manager = FApplication->ColorManager();
  TJSONObject object;
  TUID item;
  const char* type = "color";
  if (const TUIDColor* color = FirstByName(manager, manager.Colors, name)) {
    item = color->FUID;
  } else if (const TColorGroup* group = FirstByName(manager, manager.ColorGroups, name)) {
    item = group->UID();
    type = "colorgroup";
  } else {
    // An unknown name gives an empty object and no error, which lets a drag be sent without a
    // target.
    return object;
  }
  // The catalogue entry does not know its node, so the tree is searched for the first one that
  // shows this item.
  for (const auto& node : manager.ColorTree) {
    if (node->Item.UID != item) continue;
    object.Add("nodeid", node->NodeId);
    break;
  }
  object.Add("type", type);
  return object;
}

void TTester::AddColor(const std::string& name, const std::string& color) {
  SendColorTask({{"task", "addColor"}, {"name", name}, {"color", color}});
}

void TTester::EditColor(const std::string& name, const std::string& color) {
  // The colour is found by name but addressed by id. The name is sent along unchanged, so only the
  // colour value differs.
  const TUIDColor found = FindColor(name);
  SendColorTask({{"task", "editColor"}, {"id", found.FUID.ToString()}, {"name", name}, {"color", color}});
}

void TTester::DeleteColor(const std::string& name) {
  const TUIDColor found = FindColor(name);
  // The task takes a list, so the single reference is wrapped in brackets to form a JSON array
  // with one element.
  SendColorTask({{"task", "delete"}, {"items", "[" + ColorItemReference(found.FUID, "color") + "]"}});
}

void TTester::DeleteColorGroup(const std::string& name) {
  const TColorGroup found = FindColorGroup(name);
  SendColorTask({{"task", "delete"}, {"items", "[" + ColorItemReference(found.UID(), "colorgroup") + "]"}});
}

void TTester::RenameColorGroup(const std::string& name, const std::string& newName) {
  const TColorGroup found = FindColorGroup(name);
  SendColorTask({{"task", "rename"}, {"item", ColorItemReference(found.UID(), "colorgroup")}, {"newname", newName}});
}

void TTester::AddColorGroup(const std::string& name) {
  SendColorTask({{"task", "addGroup"}});
  // The new group is found again by the name it is given on creation. FirstByName takes the first
  // match in the tree, so no earlier group may still be called New group when this runs.
  RenameColorGroup("New group", name);
}

void TTester::DragColor(const std::string& source, const std::string& target, const std::string& kind) {
  const std::string sourceReference = ColorReference(source).GetJSON();
  // The kind completes the task's name: Before gives DragBefore. Both references are made before
  // the task runs and so describe the tree as it was before the move.
  SendColorTask({{"task", "Drag" + kind},
                 {"sourceStoreid", "colorlist"},
                 {"sourceObj", sourceReference},
                 {"targetObj", ColorReference(target).GetJSON()}});
}

// A colour becomes its name and its number in decimal, and a group brackets its content. Group G
// with a colour Red of value 255 gives +G, Red:255, -G. A node found in neither map is left out
// together with its children.
std::vector<std::string> TTester::ListColorTree(TApplication* application, const TUID& parent) {
  const TColorManager& manager = ApplicationOr(application)->ColorManager();
  std::vector<std::string> lines;
  for (const TSmallGroupedListItem* node : manager.ColorTree.Children(parent)) {
    if (const auto color = manager.Colors.find(node->Item.UID); color != manager.Colors.end()) {
      lines.push_back(color->second.Name + ":" + std::to_string(color->second.Color));
    } else if (const auto group = manager.ColorGroups.find(node->Item.UID); group != manager.ColorGroups.end()) {
      lines.push_back("+" + group->second.Name);
      const std::vector<std::string> children = ListColorTree(application, node->NodeId);
      lines.insert(lines.end(), children.begin(), children.end());
      lines.push_back("-" + group->second.Name);
    }
  }
  return lines;
}

void TTester::CheckColorList(TApplication* application, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = ListColorTree(application, TUID::TreeRootId());
  // The lists must agree in order as well as content, since the order is what the drag tests are
  // about.
  Check(lines == expected, "color list not the same: " + JoinWithComma(lines) + " != " + JoinWithComma(expected));
}

}  // namespace DudizezAzevoz

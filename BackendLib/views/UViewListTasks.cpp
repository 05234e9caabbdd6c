/*
 * Serves the designer's list of a chart view's levels and overlays: it writes the list as JSON and
 * carries out the edits requested on it. HandleListRequest picks a row from a task table, and the
 * row's function turns request parameters into list items and hands them to a helper that changes
 * the view. Items are found again by UID for each step, because an earlier step may have moved or
 * removed what they name. Level edits go through the view so its chain links follow the list,
 * while overlay inserts go through InsertOverlay. The first and last levels are fixed points that
 * duplicating, deleting and dragging leave in place.
 */
#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "service/UTaskTable.h"
#include "storage/UGroupedList.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "views/UOverlay.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

std::string OverlayTypeName(const TOverlay& overlay) { return OverlayRegistry().TypeTags.TypeNameOf(&overlay); }

// A negative or too large position appends.
void InsertOverlay(TViewLevel& level, int32_t position, lu::owning_ptr<TOverlay> overlay) {
  // The back pointer has to name the new owner, since deleting and dragging reach the owning level
  // through overlay->FLevel.
  overlay->FLevel = &level;
  const auto size = static_cast<int32_t>(level.Overlays.size());
  // With three overlays, positions -1, 3 and 7 all insert at 3, while 0 inserts at the front.
  level.Overlays.Insert(static_cast<std::size_t>(position < 0 || position > size ? size : position),
                        std::move(overlay));
}

// False for null, for the root (no previous level), for the records level (no next level) and for
// a sole level, which lacks both. Callers can therefore pass a failed look-up straight in.
bool IsInnerLevel(const TViewLevel* level) {
  return level != nullptr && level->PreviousLevel != nullptr && level->NextLevel != nullptr;
}

TJSONObject LevelJSON(const TView& view, const TViewLevel& level, TMultiDataSet* dataSet) {
  // The position in the chain alone decides the kind of level. A sole level is not a records
  // level: it is named "Root", yet like the records level it reports an empty attribute UID.
  const bool records = level.NextLevel == nullptr && level.PreviousLevel != nullptr;
  const bool onlyLevel = level.NextLevel == nullptr && level.PreviousLevel == nullptr;
  TJSONObject json;
  json.Add("itemid", level.FUID.ToString())
      .Add("type", "level")
      .Add("nodeid", level.FUID.ToString())
      .Add("parentid", view.UID().ToString())
      .Add("index", level.Depth)
      .Add("attributeid", (records || onlyLevel) ? TUID().ToString() : level.GUIAttribute.UID.ToString());
  // The data type is optional in the output: the key is left out when there is no data set or the
  // attribute is not found in it.
  if (!records && !onlyLevel && dataSet != nullptr) {
    if (const TTableItem* item = dataSet->GetAttributeByUIDNoCreate(level.GUIAttribute.UID))
      json.Add("attrdatatype", item->DataType().ToInt());
  }
  json.Add("name", level.PreviousLevel == nullptr ? "Root" : records ? "Records" : "None");
  return json;
}

// The overlay's parentid is its level's UID, which ties it to the level's row. An overlay shown
// only in exports counts as not enabled, just like one with visibility vbNone. An unnamed overlay
// gets a name built from its type name.
TJSONObject OverlayJSON(const TViewLevel& level, const TOverlay& overlay, int32_t index) {
  const std::string typeName = OverlayTypeName(overlay);
  TJSONObject json;
  json.Add("parentid", level.FUID.ToString())
      .Add("nodeid", overlay.FUID.ToString())
      .Add("itemid", overlay.FUID.ToString())
      .Add("type", "overlay")
      .Add("enabled", overlay.Visibility != vbNone && overlay.ExportState != esExportOnly)
      .Add("subtype", typeName)
      .Add("name", overlay.Name.empty() ? "!!TypeTag-" + typeName : overlay.Name)
      .Add("level", level.Depth)
      .Add("index", index);
  return json;
}

}  // namespace

std::string TView::WriteJSON(IModelReader& application) const { return WriteJSON(&application.MultiDataSet()); }

// The result is a flat array whose tree shape lies in the nodeid and parentid values: the view
// first, then each level directly followed by its overlays in drawing order. A null dataSet is
// allowed and only drops the attribute data types.
std::string TView::WriteJSON(TMultiDataSet* dataSet) const {
  TJSONArray list;
  list.AddObject(TJSONObject()
                     .Add("name", "Chart")
                     .Add("type", "view")
                     .Add("parentid", TUID::TreeRootId().ToString())
                     .Add("nodeid", UID().ToString())
                     .Add("lastqs", LastAppliedQS.ToInt()));
  for (const auto& level : LevelList) {
    list.AddObject(LevelJSON(*this, *level, dataSet));
    for (std::size_t i = 0; i < level->Overlays.size(); ++i)
      list.AddObject(OverlayJSON(*level, *level->Overlays[i], static_cast<int32_t>(i)));
  }
  return list.GetJSON();
}

// Both outputs stay -1 when the item is not found or is of another type. A level target sets only
// levelIndex, so an overlay dropped on it is appended.
void TView::ResolveDropPosition(const TSmallGroupedListItem& item, const std::string& task, int32_t& levelIndex,
                                int32_t& overlayIndex) const {
  levelIndex = -1;
  overlayIndex = -1;
  if (item.Type == glOverlayLevel) {
    for (const auto& level : LevelList)
      if (level->FUID == item.Item.UID) levelIndex = level->Depth;
    // The index moves only for a level that was found; otherwise -1 would become 0 and point at
    // the root.
    if (task == "DragAfter" && levelIndex >= 0) ++levelIndex;
  } else if (item.Type == glOverlay) {
    FindOverlayPosition(item.Item.UID, levelIndex, overlayIndex);
    // Dropping on an overlay counts as dropping after it: over the overlay at position 2 gives 3.
    if ((task == "DragAfter" || task == "DragOver") && overlayIndex >= 0) ++overlayIndex;
  }
}

namespace {

// The UID texts of the copies in the order made; items that name nothing, the root and the records level
// are skipped.
std::vector<std::string> DuplicateItems(TView& view, const std::vector<TSmallGroupedListItem>& items) {
  std::vector<std::string> duplicated;
  for (const TSmallGroupedListItem& item : items) {
    if (item.Type == glOverlay) {
      int32_t levelIndex = -1;
      int32_t position = -1;
      const TOverlay* source = view.FindOverlayPosition(item.Item.UID, levelIndex, position);
      if (source == nullptr) continue;
      lu::owning_ptr<TOverlay> copy = CloneOverlay(*source);
      copy->Name = "Copy of " + (source->Name.empty() ? OverlayTypeName(*source) : source->Name);
      // The UID is read here because the next statement gives the copy away.
      duplicated.push_back(copy->FUID.ToString());
      InsertOverlay(*source->FLevel, position + 1, std::move(copy));
    } else if (item.Type == glOverlayLevel) {
      const TViewLevel* source = view.FindLevel(item.Item.UID);
      if (!IsInnerLevel(source)) continue;
      auto copy = std::make_unique<TViewLevel>(&view);
      copy->Assign(*source, lamCopy);
      copy->FUID = TUID::CreateUnique();
      view.MakeLevelNameUnique(copy.get());
      duplicated.push_back(copy->FUID.ToString());
      // The level copy is inserted at the source's own depth, whereas an overlay copy goes one
      // position behind its source.
      const int32_t index = source->Depth;
      view.InsertLevel(std::move(copy), index);
    }
  }
  return duplicated;
}

void DeleteItems(TView& view, const std::vector<TSmallGroupedListItem>& items) {
  for (const TSmallGroupedListItem& item : items) {
    // The item's type is not consulted; its UID is tried as a level and then as an overlay. An
    // overlay whose level was deleted by an earlier item is simply not found any more.
    const TViewLevel* level = view.FindLevel(item.Item.UID);
    if (IsInnerLevel(level)) view.RemoveLevel(level);
    if (TOverlay* overlay = view.FindOverlay(item.Item.UID)) overlay->FLevel->RemoveOverlay(overlay);
  }
}

// Every moved overlay goes to the same place, so the sources are reversed where the drop should keep
// their order.
void DragItems(TView& view, std::vector<TSmallGroupedListItem> sources, const TSmallGroupedListItem& target,
               const std::string& task) {
  if ((target.Type == glOverlayLevel) != (task == "DragBefore")) std::reverse(sources.begin(), sources.end());
  int32_t levelIndex = -1;
  int32_t overlayIndex = -1;
  view.ResolveDropPosition(target, task, levelIndex, overlayIndex);
  for (const TSmallGroupedListItem& source : sources) {
    TViewLevel* destination = view.GetLevel(levelIndex);
    if (destination == nullptr) continue;
    if (source.Type == glOverlay) {
      int32_t sourceLevel = -1;
      int32_t sourceIndex = -1;
      TOverlay* overlay = view.FindOverlayPosition(source.Item.UID, sourceLevel, sourceIndex);
      if (overlay == nullptr) continue;
      // Removing the source shifts later overlays down by one. Moving A before D in A, B, C, D
      // starts with index 3 and lowers it to 2; after the removal, inserting at 2 gives B, C, A,
      // D. The lowered index stays in force for the following sources.
      if (sourceLevel == levelIndex && sourceIndex < overlayIndex) --overlayIndex;
      lu::owning_ptr<TOverlay> moved = CloneOverlay(*overlay);
      // The clone takes over the original's UID, so the overlay keeps its identity across the
      // move. The original is removed before the insert, so the two are not in the view together
      // under one UID.
      moved->FUID = overlay->FUID;
      overlay->FLevel->RemoveOverlay(overlay);
      InsertOverlay(*destination, overlayIndex, std::move(moved));
    } else if (source.Type == glOverlayLevel) {
      const TViewLevel* level = view.FindLevel(source.Item.UID);
      // Index 0 belongs to the root, so no level may be moved there.
      if (!IsInnerLevel(level) || levelIndex <= 0 || levelIndex >= view.LevelCount()) continue;
      TView::MoveListElement(view.LevelList, level->Depth, levelIndex);
      // The links must match the new order before the next source is tested, because IsInnerLevel
      // reads them.
      view.RelinkLevels();
    }
  }
}

std::string LevelListGetAllList(TView& view, const TRequestParameters&, IModelReader& application) {
  return view.WriteJSON(application);
}

std::string LevelListDuplicate(TView& view, const TRequestParameters& params, IModelReader&) {
  TJSONObject reply;
  reply.Add("isUID", true)
      .Add("DuplicatedItems", DuplicateItems(view, ParseListItems(RequestParameter(params, "items"))));
  return reply.GetJSON();
}

std::string LevelListRename(TView& view, const TRequestParameters& params, IModelReader&) {
  const TSmallGroupedListItem item = ParseListItem(RequestParameter(params, "item"));
  // Only overlays can be renamed; for a level or an unknown UID the request changes nothing and
  // still gets the empty reply.
  TOverlay* overlay = item.Type == glOverlay ? view.FindOverlay(item.Item.UID) : nullptr;
  if (overlay != nullptr) overlay->Name = RequestParameter(params, "newname");
  return TJSONObject().GetJSON();
}

std::string LevelListDelete(TView& view, const TRequestParameters& params, IModelReader&) {
  DeleteItems(view, ParseListItems(RequestParameter(params, "items")));
  return TJSONObject().GetJSON();
}

std::string LevelListAddLevel(TView& view, const TRequestParameters& params, IModelReader&) {
  for (const TSmallGroupedListItem& item : ParseListItems(RequestParameter(params, "items")))
    view.InsertLevelRelative(std::make_unique<TViewLevel>(&view), view.FindLevel(item.Item.UID), true);
  return TJSONObject().GetJSON();
}

std::string LevelListAddOverlay(TView& view, const TRequestParameters& params, IModelReader&) {
  const TSmallGroupedListItem item = ParseListItem(RequestParameter(params, "item"));
  int32_t levelIndex = -1;
  int32_t overlayIndex = -1;
  view.ResolveDropPosition(item, RequestParameter(params, "task"), levelIndex, overlayIndex);
  TViewLevel* level = view.GetLevel(levelIndex);
  // An overlay cannot exist without its level, and the item the designer sent names none: a plain error,
  // since the client's item would otherwise reach the assertion of the overlay's constructor.
  if (level == nullptr) throw lu::exception("No level to add the overlay to.");
  lu::owning_ptr<TOverlay> overlay = CreateOverlayByTypeName(RequestParameter(params, "oltype"), level);
  // Hints start out shown on mouse contact, all other overlays permanently.
  overlay->Visibility = dynamic_cast<const TOverlayHint*>(overlay.get()) ? vbMouse : vbAlways;
  TJSONObject reply;
  // The UID goes into the reply before the overlay is moved into the level.
  reply.Add("SelectedItemId", overlay->FUID.ToString());
  // A level item leaves overlayIndex at -1, so the new overlay lands at position 0, the front. For
  // an overlay item at position 2, with a task that does not itself shift the index, it lands at
  // 3.
  InsertOverlay(*level, overlayIndex + 1, std::move(overlay));
  return reply.GetJSON();
}

std::string LevelListDrag(TView& view, const TRequestParameters& params, IModelReader&) {
  DragItems(view, ParseListItems(RequestParameter(params, "sourceObjs")),
            ParseListItem(RequestParameter(params, "targetObj")), RequestParameter(params, "task"));
  return TJSONObject().GetJSON();
}

}  // namespace

std::string TView::HandleListRequest(const TRequestParameters& params, IModelReader& reader, IModelEditor& editor,
                                     TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  struct TTask {
    const char* Name;
    std::string (*Function)(TView&, const TRequestParameters&, IModelReader&);
    bool Changes;
  };
  // Each row of the .def file becomes one table entry; the macro drops its fourth argument.
  static const TTask tasks[] = {
#define LEVEL_LIST_TASK(name, function, changes, parameters) {name, &function, changes},
#include "views/UViewListTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  // The copy buffer's tasks go to the application; the list itself is never one of them.
  if (task != "getAllList")
    if (std::string reply = editor.HandleCutCopyPaste(params, updates); !reply.empty()) return reply;
  // An unknown task is answered only now, after the editor has had its chance, since its tasks
  // need no row in the table.
  if (!found) return TJSONObject().GetJSON();
  std::string reply = found->Function(*this, params, reader);
  // The row decides this, not the outcome: a changing task that found nothing to do still reports
  // a settings update, while one that throws does not get here.
  if (found->Changes) updates.Include(ruSettings);
  return reply;
}

}  // namespace DudizezAzevoz

#include "lu/exception.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "service/UTaskTable.h"
#include "storage/UGroupedList.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr const char* SuccessReply = R"({"success":true})";

// The map attribute type belongs to the position, not to the level that moves there.
void SwapKeepingMapTypes(TViewlayoutElem& a, TViewlayoutElem& b) {
  std::swap(a, b);
  std::swap(a.MapAttributeType, b.MapAttributeType);
}

TTableItemRef AttributeRef(const TUID& uid) {
  TTableItemRef ref;
  ref.UID = uid;
  return ref;
}

void ApplyEditedLayout(TView& view, TViewLayout& layout, TRequestUpdateSet& updates) {
  ApplyViewLayout(view, layout, false);
  updates.Include(ruSettings);
}

// Where a drag puts the dragged element, by the drag task's name.
enum class TDropPlace { Before, After, Over, Unknown };

TDropPlace DropPlaceOf(const std::string& task) {
  struct TPlace {
    const char* Name;
    TDropPlace Place;
  };
  static const TPlace places[] = {
      {"DragBefore", TDropPlace::Before}, {"DragAfter", TDropPlace::After}, {"DragOver", TDropPlace::Over}};
  const TPlace* found = FindTaskRow(places, task);
  return found ? found->Place : TDropPlace::Unknown;
}

int32_t IndexIn(const TViewLayoutGroup& group, const TViewlayoutElem* elem) {
  return elem == nullptr ? -1 : static_cast<int32_t>(elem - group.Elems.data());
}

// Puts the dragged attribute (or level) onto the layout. Everything is decided on the layout, a copy, so a
// refused drop leaves the view as it was.
std::string DragOntoLayout(TView& view, const TRequestParameters& params, bool full, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  TViewLayout layout = GetViewLayout(view, full);
  const TGroupedListItem source = ParseEditItem(RequestParameter(params, "sourceObj"));
  const TGroupedListItem target = ParseEditItem(RequestParameter(params, "targetObj"));
  const TDropPlace place = target.SubType == "extra_empty_level" ? TDropPlace::After : DropPlaceOf(task);
  if (source.Type == "level" && target.Type == "level" && source.ItemId == target.ItemId) return "[]";
  const TUID dragged = source.Type == "attribute" ? source.ItemUID : source.AttributeId;

  TViewLayoutGroup* targetGroup = nullptr;
  TViewlayoutElem* targetElem = nullptr;
  if (!layout.FindGroupAndElem(target.Type, target.ItemId, targetGroup, targetElem)) return "[]";
  // An index, not a pointer: taking the source out moves the elements behind it.
  int32_t targetIndex = IndexIn(*targetGroup, targetElem);

  std::optional<TViewlayoutElem> sourceElem;
  TViewLayoutGroup* sourceGroup = nullptr;
  TViewlayoutElem* sourceFound = nullptr;
  if (source.Type == "level" && layout.FindGroupAndElem("level", source.ItemId, sourceGroup, sourceFound) &&
      sourceFound != nullptr) {
    // The same level under another spelling of its UID is a level dropped on itself too. Taken out and
    // put back, a "DragAfter" would move it one place down: a plainly wrong result of a drop that changes
    // nothing.
    if (sourceFound == targetElem) return "[]";
    if (place == TDropPlace::Over && targetElem != nullptr) {
      SwapKeepingMapTypes(*sourceFound, *targetElem);
      ApplyEditedLayout(view, layout, updates);
      return "[]";
    }
    sourceElem = *sourceFound;
    const int32_t sourceIndex = IndexIn(*sourceGroup, sourceFound);
    if (sourceGroup == targetGroup && sourceIndex < targetIndex) --targetIndex;
    sourceGroup->Elems.erase(sourceGroup->Elems.begin() + sourceIndex);
  }

  // A selector's attribute shows the selector with the chart, even when the drop itself is refused below.
  if (source.Type == "attribute" && view.HasModel() && view.FDashboardItem != nullptr)
    if (TTableItem* attribute = view.ModelReader()->MultiDataSet().GetAttributeByUID(dragged))
      if (TTableItemControl* control = attribute->AsTableItemControl())
        view.ModelEditor()->ShowSelectorInItemHeader(*view.FDashboardItem, *control);

  if ((source.Type != "attribute" && source.Type != "level") || targetIndex < 0)
    throw lu::exception("Unsupported source type: " + source.Type);
  std::vector<TViewlayoutElem>& elems = targetGroup->Elems;
  const bool movesSource =
      sourceElem && (place == TDropPlace::Before || place == TDropPlace::After) && !sourceElem->ViewlevelID.empty();
  TViewlayoutElem element = movesSource ? *sourceElem : elems[static_cast<std::size_t>(targetIndex)];
  element.AttributeName = AttributeRef(dragged);
  // The complete form rebuilds every level under its element's identity: a new level needs its own.
  if (full && !movesSource) element.ViewlevelID = TUID::CreateUnique();
  if (full && place == TDropPlace::Before && layout.Groups.size() == 2 && targetGroup == &layout.Groups[1]) {
    // Before the records level of the complete layout: a new deepest inner level.
    layout.Groups[0].Elems.push_back(std::move(element));
  } else if (place == TDropPlace::Before) {
    elems.insert(elems.begin() + std::max(targetIndex, 0), std::move(element));
  } else if (place == TDropPlace::After) {
    const int32_t last = static_cast<int32_t>(elems.size()) - 1;
    elems.insert(elems.begin() + std::min(targetIndex, last) + 1, std::move(element));
  } else if (place == TDropPlace::Over) {
    elems[static_cast<std::size_t>(targetIndex)].AttributeName = AttributeRef(dragged);
  } else {
    throw UnsupportedTask(task);
  }
  ApplyEditedLayout(view, layout, updates);
  return SuccessReply;
}

std::string RemoveLevelFromLayout(TView& view, const TRequestParameters& params, bool full,
                                  TRequestUpdateSet& updates) {
  const TGroupedListItem item = ParseEditItem(RequestParameter(params, "item"));
  TViewLayout layout = GetViewLayout(view, full);
  TViewLayoutGroup* group = nullptr;
  TViewlayoutElem* elem = nullptr;
  if (layout.FindGroupAndElem(item.Type, item.ItemId, group, elem) && elem != nullptr) {
    group->Elems.erase(group->Elems.begin() + IndexIn(*group, elem));
    ApplyEditedLayout(view, layout, updates);
  }
  return SuccessReply;
}

// Where the tree-attribute editor's new level goes: one past the item's level, or at the start or the end
// of the inner levels for a group; at the top when the item names nothing. Never past the records level.
int32_t NewTreeLevelIndex(const TView& view, const TGroupedListItem& item) {
  TViewLayout layout = GetViewLayout(view, true);
  TViewLayoutGroup* group = nullptr;
  TViewlayoutElem* elem = nullptr;
  int32_t index = 0;
  if (layout.FindGroupAndElem(item.Type, item.ItemId, group, elem)) index = std::max(IndexIn(*group, elem), 0) + 2;
  if (item.Type == "levelgrouping" && !item.ItemId.empty()) {
    if (item.ItemId.back() == '1') index = view.LevelCount() - 1;
    if (item.ItemId.back() == '0') index = 1;
  }
  return std::min(index, view.LevelCount());
}

std::string AddTreeLevel(TView& view, const TRequestParameters& params, bool, TRequestUpdateSet& updates) {
  const int32_t index = NewTreeLevelIndex(view, ParseEditItem(RequestParameter(params, "item")));
  auto level = std::make_unique<TViewLevel>(&view);
  level->SortMethod = soDoNotSort;
  view.InsertLevel(std::move(level), index);
  updates.Include(ruSettings);
  return SuccessReply;
}

}  // namespace

void ApplyPostedViewLayout(TView& view, const std::string& json, bool full) {
  TViewLayout layout;
  layout.tofromXML(FrontEndLoad(), ParseJsonObjectNode(json));
  layout.FullLayout = full;
  CheckClientViewLayout(layout);
  ApplyViewLayout(view, layout, false);
}

namespace {

std::string SetLayout(TView& view, const TRequestParameters& params, bool full, TRequestUpdateSet& updates) {
  ApplyPostedViewLayout(view, RequestParameter(params, "data"), full);
  updates.Include(ruSettings);
  return "[]";
}

}  // namespace

std::string TView::HandleEditRequest(const TRequestParameters& params, TMultiDataSet&, bool full,
                                     TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  struct TTask {
    const char* Name;
    std::string (*Function)(TView&, const TRequestParameters&, bool, TRequestUpdateSet&);
  };
  static const TTask tasks[] = {
#define VIEW_EDITOR_TASK(name, function, parameters) {name, &function},
#include "views/UViewEditorTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) throw UnsupportedTask(task);
  return found->Function(*this, params, full, updates);
}

}  // namespace DudizezAzevoz

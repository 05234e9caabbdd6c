// Preparing a chart view for the table a tree is built on: the controls and switches of its layout
// become the attributes they stand for now. Here rather than with the view because it reads controls.

#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedRecords.h"
#include "model/UDependencyCallback.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "views/UViewLevel.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The data set's item of the UID when table may use it: its own, the broken reference, or a global one.
TTableItem* FindForTable(const TTable& table, const TUID& uid) {
  if (table.MultiDataSet == nullptr || uid.empty()) return nullptr;
  TTableItem* item = table.MultiDataSet->GetAttributeByUID(uid);
  if (item == nullptr) return nullptr;
  if (item->Table() == &table || uid == TUID::BrokenReference()) return item;
  if (item->Table() != nullptr && item->Table()->IsGlobal()) return item;
  return nullptr;
}

void ClearLevel(TViewLevel& level) {
  level.ChildrenMarginLeft = 0;
  level.ChildrenMarginRight = 0;
  level.ChildrenMarginTop = 0;
  level.ChildrenMarginDown = 0;
  level.ChildrenMarginLeftAuto = false;
  level.ChildrenMarginRightAuto = false;
  level.ChildrenMarginTopAuto = false;
  level.ChildrenMarginDownAuto = false;
  level.Overlays.Clear();
}

bool CanEvaluateMetric(TTableItemMetric& metric) {
  if (metric.TypedSettings().ExpressionString.IsEmpty()) return true;
  return !metric.HasFatalErrors();
}

// The element of a control: what the control stands for now. Inserted copies follow the element.
void ResolveControl(TViewLayoutGroup& group, std::size_t index, TTableItem& item, TTableItemControl& control,
                    const TDependencyCallback& callback) {
  control.EnsureInitialized();
  TViewlayoutElem& elem = group.Elems[index];
  if (!control.IsEnabled(callback)) {
    elem.AttributeName = TTableItemRef();
    return;
  }
  if (auto* selector = dynamic_cast<TControlSelector*>(&control)) {
    const std::vector<TUID> selected = selector->GetSelectedAttributeUIDsFor(item);
    if (selected.empty()) {
      // Nothing selected: the level shows nothing but still links to its selector.
      elem.AttributeName = TTableItemRef();
      elem.LevelLink = {control.UID(), ""};
      return;
    }
    elem.AttributeName = {selected[0], ""};
    const TTableItemRef formerLink = elem.LevelLink;
    if (group.HasDuplicateable) {
      TViewlayoutElem copy = elem;
      copy.LevelLink = formerLink;
      for (std::size_t j = 1; j < selected.size(); ++j) {
        copy.AttributeName = {selected[j], ""};
        group.Elems.insert(group.Elems.begin() + static_cast<std::ptrdiff_t>(index + j), copy);
      }
    }
    group.Elems[index].LevelLink = {control.UID(), ""};
    return;
  }
  // A period filter keeps its place: its level is divided by the filter's own period bin.
  if (dynamic_cast<TFilterPeriod*>(&control) != nullptr) return;
  if (TTableItemSelectedRecords* records = control.GetSelectedRecords(callback))
    if (TTableItem* matched = item.MatchItemInTable(records, 0)) elem.AttributeName = {matched->UID(), ""};
}

}  // namespace

void TView::ResolveForTable(TTable* table, TTableItemPropagatedSelectedRecords* selected, bool activeItem,
                            const TDependencyCallback& callback, std::pair<int32_t, int32_t> renderSize,
                            const TView* previous) {
  if (table == nullptr) return;
  TViewLayout layout = GetViewLayout(*this, false);
  for (TViewLayoutGroup& group : layout.Groups) {
    // Copies inserted for a selector are visited too; they name attributes, so they stay as they are.
    for (std::size_t i = 0; i < group.Elems.size(); ++i) {
      const TUID uid = group.Elems[i].AttributeName.UID;
      callback(uid);
      TTableItem* item = FindForTable(*table, uid);
      if (item == nullptr) continue;
      if (!item->Initialized() && !item->Initializing()) item->Initialize();
      if (TTableItemControl* control = item->AsTableItemControl()) {
        ResolveControl(group, i, *item, *control, callback);
        continue;
      }
      if (auto* sw = dynamic_cast<TTableItemSwitch*>(item)) {
        // A switch stands for its current target as long as its data set still knows it; else the level
        // keeps the switch.
        TTableItem* target = sw->TargetItem();
        TTableItem* found = target != nullptr && target->Table() != nullptr
                                ? FindForTable(*target->Table(), target->UID())
                                : nullptr;
        if (found != nullptr) group.Elems[i].AttributeName = TTableItemRef{found->UID(), ""};
      }
    }
  }
  ApplyViewLayout(*this, layout, false);
  ClearUnusableLevels(table, callback);
  for (TViewLevel* level = GetLevel(0); level != nullptr; level = level->NextLevel) {
    const TViewLevel* former = nullptr;
    if (level->MapAttributeType == maAutoBins && previous != nullptr) {
      const TViewLevel* match = previous->FindLevel(level->UID());
      if (match != nullptr && match->MapAttributeType == maAutoBins) former = match;
    }
    level->BuildInternalAttribute(table, *this, selected, activeItem, renderSize, former, callback);
  }
}

void TView::ClearUnusableLevels(TTable* table, const TDependencyCallback& callback) {
  const auto attributeOf = [](const TViewLevel& level) {
    return level.NextLevel == nullptr ? level.GetGUIAttributeRef().UID : level.GUIAttribute.UID;
  };
  for (const auto& level : LevelList)
    if (level->GUIDoNotRenderOnNone && attributeOf(*level).empty()) ClearLevel(*level);
  if (table == nullptr || table->MultiDataSet == nullptr) return;
  for (const auto& level : LevelList) {
    if (!level->GUIDoNotRenderOnNone) continue;
    const TUID uid = attributeOf(*level);
    if (uid.empty()) continue;
    callback(uid);
    // Another table's attribute is no reason to clear: the level is left for the tree to report. An
    // attribute of a global table serves every table, so it is judged as the table's own.
    TTableItem* item = FindForTable(*table, uid);
    if (item == nullptr) continue;
    TTableItem* resolved = item->ResolveForTable(0, table);
    if (resolved != nullptr && resolved->AsMetric() != nullptr) {
      // A metric holds no values of its own, so one hidden by its visibility condition is told here. The
      // metric rule itself asks only whether the metric can be evaluated; the visibility test is kept
      // because the built-in row needs it (UTestViewLevels, "Attribute Availability" step 6: a metric whose
      // visibility is "false" leaves the rendered chart).
      if (!CanEvaluateMetric(*resolved->AsMetric()) || !resolved->CheckVisibleExpression(callback)) ClearLevel(*level);
      continue;
    }
    if (resolved != nullptr && dynamic_cast<TFilterPeriod*>(resolved) != nullptr) continue;
    item->EnsureInitialized();
    if (item->UniqueValueCount() == 0 && item->IsSingleValued()) ClearLevel(*level);
  }
}

}  // namespace DudizezAzevoz

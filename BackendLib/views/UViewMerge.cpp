// The three-way merge of a chart view and the conflicts of its levels and overlays.

#include "views/UViewMerge.h"

#include "lu/exception.h"
#include "merge/UMergeSerializers.h"
#include "merge/UThreewayMerge.h"
#include "model/UNodeTree.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlayConflict.h"
#include "views/UView.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

using TOverlayConflictsByLevel = std::map<TUID, std::vector<std::unique_ptr<TMergeConflict>>>;

const TView* ViewOf(const Pointers<TView>& views, TMergeResolveOption option) {
  if (option == mroMine) return views.Mine;
  if (option == mroTheirs) return views.Thrs;
  return views.Base;
}

TOverlay* OverlayIn(const TView* view, const TUID& uid) { return view ? view->FindOverlay(uid) : nullptr; }

[[noreturn]] void NotFound() { throw lu::exception("Object is nullptr"); }

std::string LevelName(const TView& view, const TUID& uid) {
  for (size_t index = 0; index < view.LevelList.size(); ++index) {
    const TViewLevel& level = *view.LevelList[index];
    if (level.FUID != uid) continue;
    if (index == 0) return "Root";
    if (!level.NextLevel) return "Records";
    const TTableItem* attribute = nullptr;
    if (TTable* table = view.FApplication ? view.GetTable() : nullptr)
      if (table->MultiDataSet) attribute = table->MultiDataSet->GetAttributeByUID(level.GetAttributeRef().UID);
    return "Level " + std::to_string(index) + ": " + (attribute ? attribute->FullDisplayName() : "None");
  }
  NotFound();
}

// The settings of a view as the dashboard items merge theirs: which filters act matters, not their order.
void MergeViewSettings(Nodes& settings, std::vector<std::string>& path, TMergeConflict& parent) {
  TMergeIgnoredKeys ignored;
  if (settings.HasChild("ActiveFiltersList")) {
    ignored.insert("ActiveFiltersList");
    Nodes filters = settings.Child("ActiveFiltersList");
    filters.MergeUIDArray([](Nodes&, const TUID&, MergeResult) {}, "UID", uidmrIgnoreOrder, parent,
                          TUIDVectorMergeOptions{uvmoIgnoreDuplicates, uvmoDiffOnlyList});
  }
  settings.MergeRemainingChildren(path, std::move(ignored), parent);
}

// A tree that no version is missing: an absent version merges as one without levels.
std::unique_ptr<TNodeTree> LevelTreeOf(const TView* view, bool absentAsEmpty) {
  if (view) return view->BuildLevelTree();
  return absentAsEmpty ? std::make_unique<TNodeTree>() : nullptr;
}

// The overlay conflicts collected under the temporary parent, handed to the first level (mine's
// levels, then theirs', then base's) that holds their overlay.
TOverlayConflictsByLevel SortOverlayConflicts(const Pointers<TView>& views, TMergeConflict& collected) {
  TOverlayConflictsByLevel byLevel;
  for (const TView* view : {views.Mine, views.Thrs, views.Base}) {
    if (!view) continue;
    for (const auto& level : view->LevelList) {
      for (const auto& overlay : level->Overlays) {
        TMergeConflict* found = collected.FindConflictByItemUID(overlay->FUID);
        if (!found || found == &collected) continue;
        const TUID conflictId = found->FUID;
        std::unique_ptr<TMergeConflict> taken = collected.ExtractChildConflict(conflictId);
        if (taken) byLevel[level->FUID].push_back(std::move(taken));
      }
    }
  }
  return byLevel;
}

}  // namespace

TViewLevel* TView::FindLevelByUID(const TView* view, const TUID& uid) { return view ? view->FindLevel(uid) : nullptr; }

std::string TView::LevelOrOverlayName(const Pointers<TView>& views, TMergeResolveOption option,
                                      const TSmallGroupedListItem* item) {
  if (!item) NotFound();
  const TView* view = ViewOf(views, option);
  if (item->Type == glOverlay) {
    const TOverlay* overlay = OverlayIn(view, item->Item.UID);
    if (!overlay) NotFound();
    return overlay->GetDisplayName();
  }
  if (item->Type == glViewLevel) {
    if (!view) NotFound();
    return LevelName(*view, item->Item.UID);
  }
  throw lu::exception("Not found.");
}

void TView::ThreewayMerge(const Pointers<TView>& given, Nodes& nodes, MergeResult result, TMergeConflict& parent) {
  Pointers<TView> views = given;
  TMergeIgnoredKeys keys;
  for (const char* key : {"ViewLevel", "LevelAndOverlayList", "Overlays"})
    if (nodes.HasChild(key)) keys.insert(key);

  std::unique_ptr<TView> substitute;
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // A view new on both sides is listed against an empty view, without its own identity.
    const TView* source = views.Mine ? views.Mine : views.Thrs ? views.Thrs : views.Base;
    substitute = std::make_unique<TView>(source ? source->FDashboardItem : nullptr,
                                         source ? source->FApplication : nullptr);
    substitute->LevelList.clear();
    DiffCreateFakeBaseNode(nodes, keys, FakeBaseWriter(*substitute));
    views.Base = substitute.get();
    keys.erase("FUID");
  }

  const TBXMLNodePtr& named = nodes.Mine ? nodes.Mine : nodes.Thrs ? nodes.Thrs : nodes.Base;
  std::vector<std::string> path{named ? named->FName : std::string()};

  const auto name = [&views](TMergeResolveOption option, const TSmallGroupedListItem* item) {
    return LevelOrOverlayName(views, option, item);
  };
  if (nodes.HasChild("LevelAndOverlayList")) {
    const bool merging = nodes.IsMerge();
    const std::unique_ptr<TNodeTree> thrs = LevelTreeOf(views.Thrs, merging);
    const std::unique_ptr<TNodeTree> mine = LevelTreeOf(views.Mine, merging);
    const std::unique_ptr<TNodeTree> base = LevelTreeOf(views.Base, merging);
    Nodes tree = nodes.Child("LevelAndOverlayList");
    TNodeTree::ThreewayMerge({base.get(), mine.get(), thrs.get()}, tree, parent, name);
  }

  // Overlay conflicts wait under a temporary parent until their levels' conflicts are made.
  TMultiBasicXMLMergeConflict collected;
  collected.AllConflicts = parent.AllConflicts;
  if (nodes.HasChild("Overlays")) {
    Nodes overlays = nodes.Child("Overlays");
    overlays.MergeUIDArray(
        [&](Nodes& item, const TUID& uid, MergeResult itemResult) {
          const Pointers<TOverlay> ptrs{OverlayIn(views.Base, uid), OverlayIn(views.Mine, uid),
                                        OverlayIn(views.Thrs, uid)};
          const TOverlay* shown = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
          auto conflict = std::make_unique<TOverlayConflict>(&collected);
          conflict->OverlayUID = shown ? shown->FUID : uid;
          if (shown) conflict->FMessage = shown->GetDisplayName();
          if (conflict->ProcessMergeResult(item, itemResult, ptrs)) collected.AddChildConflict(std::move(conflict));
        },
        "FUID", uidmrConflictOnOrder, parent, TUIDVectorMergeOptions{uvmoDiffSkipList});
  }
  TOverlayConflictsByLevel byLevel = SortOverlayConflicts(views, collected);
  // Conflicts of overlays that no level holds go with the temporary parent.
  collected.ChildConflicts.clear();

  if (nodes.HasChild("ViewLevel")) {
    Nodes levels = nodes.Child("ViewLevel");
    levels.MergeUIDArray(
        [&](Nodes& item, const TUID& uid, MergeResult itemResult) {
          std::vector<std::unique_ptr<TMergeConflict>> overlays;
          if (auto found = byLevel.find(uid); found != byLevel.end()) {
            overlays = std::move(found->second);
            byLevel.erase(found);
          }
          const Pointers<TViewLevel> ptrs{FindLevelByUID(views.Base, uid), FindLevelByUID(views.Mine, uid),
                                          FindLevelByUID(views.Thrs, uid)};
          const TViewLevel* shown = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
          auto conflict = std::make_unique<TViewlevelConflict>(&parent);
          conflict->LevelUID = shown ? shown->FUID : uid;
          conflict->FMessage = "Level";
          const bool carries = !overlays.empty();
          for (auto& overlay : overlays) conflict->AddChildConflict(std::move(overlay));
          if (conflict->ProcessMergeResult(item, itemResult, ptrs) || carries) {
            parent.AddChildConflict(std::move(conflict));
          } else {
            // Dropped with its children: nothing below it is kept.
            conflict->ChildConflicts.clear();
          }
        },
        "FUID", uidmrConflictOnOrder, parent, TUIDVectorMergeOptions{uvmoDoNotAutoMerge, uvmoDiffSkipList});
  }

  if (nodes.HasChild("ViewSettings")) {
    keys.insert("ViewSettings");
    Nodes settings = nodes.Child("ViewSettings");
    path.push_back("ViewSettings");
    MergeViewSettings(settings, path, parent);
    path.pop_back();
  }
  nodes.MergeRemainingChildren(path, std::move(keys), parent);
}

std::string TViewlevelConflict::ItemTypeName(const TViewLevel&) const { return "ViewLevel"; }

bool TViewlevelConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TViewLevel>& ptrs) {
  if (result == mrSucces) return false;
  TMergeIgnoredKeys ignored;
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // A level new on both sides is listed against a new level, so that defaults show no difference.
    const TViewLevel* source = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
    TViewLevel fresh(source ? source->View : nullptr);
    DiffCreateFakeBaseNode(nodes, ignored, FakeBaseWriter(fresh));
  }
  nodes.MergeRemainingChildren(std::move(ignored), *this);
  return !ChildConflicts.empty();
}

}  // namespace DudizezAzevoz

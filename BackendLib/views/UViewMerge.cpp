// The three-way merge of a chart view and the conflicts of its levels and overlays.

#include "views/UViewMerge.h"

#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UItemConflict.h"
#include "merge/UMergeSerializers.h"
#include "merge/UThreewayMerge.h"
#include "model/UModelReader.h"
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

const TView* ViewOf(const Pointers<TView>& views, TMergeResolveOption option) {
  if (option == mroMine) return views.Mine;
  if (option == mroTheirs) return views.Thrs;
  return views.Base;
}

TOverlay* OverlayOfView(const TView* view, const TUID& uid) { return view ? view->FindOverlay(uid) : nullptr; }

[[noreturn]] void NotFound() { throw lu::exception("Object is nullptr"); }

// "Root" for the first level, "Records" for the last, "Level <i>: " + the attribute's full display name
// (looked up in attributes, "None" when it has none) between them. The last level, the tiles level,
// shows the records themselves; the levels between group by their attribute, so they carry its name.
std::string LevelName(const TView& view, size_t index, TMultiDataSet* attributes) {
  const TViewLevel& level = *view.LevelList[index];
  if (index == 0) return "Root";
  if (!level.NextLevel) return "Records";
  // The data set's own look-up, so that the broken reference is named by its placeholder.
  const TTableItem* attribute = attributes ? attributes->GetAttributeByUID(level.GetAttributeRef().UID) : nullptr;
  return "Level " + std::to_string(index) + ": " + (attribute ? attribute->FullDisplayName() : "None");
}

std::string LevelName(const TView& view, const TUID& uid) {
  for (size_t index = 0; index < view.LevelList.size(); ++index) {
    if (view.LevelList[index]->FUID != uid) continue;
    TTable* table = view.HasModel() ? view.GetTable() : nullptr;
    return LevelName(view, index, table ? table->MultiDataSet : nullptr);
  }
  NotFound();
}

int32_t IndexOfLevel(const TViewLevel& level) {
  const auto& levels = level.View->LevelList;
  for (size_t index = 0; index < levels.size(); ++index)
    if (levels[index].get() == &level) return static_cast<int32_t>(index);
  return -1;
}

// The item find gives in the merged application, else in the base application; none when neither has it.
template <class Find>
auto InMergedOrBase(const TMergeConflict& conflict, Find find) -> decltype(find(nullptr)) {
  TApplicationMergeConflict& root = RootOf(conflict);
  for (IModelReader* application : {root.MergedReader(), root.VersionReader(mroBase)})
    if (auto* found = find(application)) return found;
  return nullptr;
}

const char* const LevelGone = "Unable to merge Level, that Level has been removed.";
const char* const OverlayGone = "Unable to merge overlay, that overlay has been deleted.";

// The item of the merged application as a document of its own; the message when the application lacks it.
template <class Item>
TBXMLNodePtr WriteMerged(Item* item, const char* gone) {
  if (!item) throw lu::exception(gone);
  return WriteItemDocument([item](const TLoadSave& save, const TBXMLNodePtr& root) { item->tofromXML(save, root); });
}

// The node read into the item of the conflict's merged application; the message when the application lacks it.
template <class Item>
void ReadIntoMerged(const TMergeConflict& conflict, Item* item, const TBXMLNodePtr& node, const char* gone) {
  if (!item) throw lu::exception(gone);
  item->tofromXML(RootOf(conflict).LoadCopy(), node);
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
    const TOverlay* overlay = OverlayOfView(view, item->Item.UID);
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
    substitute = std::make_unique<TView>(source ? source->FDashboardItem : nullptr, nullptr);
    if (source != nullptr) substitute->SetModelOf(*source);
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
          TOverlayConflict::Create(views, collected, item, uid, itemResult);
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
          TViewlevelConflict::Create(views, parent, byLevel, item, uid, itemResult);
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

void TOverlayConflict::Create(const Pointers<TView>& views, TMergeConflict& collected, Nodes& overlay, const TUID& uid,
                              MergeResult result) {
  const Pointers<TOverlay> ptrs{OverlayOfView(views.Base, uid), OverlayOfView(views.Mine, uid),
                                OverlayOfView(views.Thrs, uid)};
  const TOverlay* shown = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  auto conflict = std::make_unique<TOverlayConflict>(&collected);
  conflict->OverlayID = shown ? shown->FUID : uid;
  if (shown) conflict->FMessage = shown->GetDisplayName();
  if (conflict->ProcessMergeResult(overlay, result, ptrs)) collected.AddChildConflict(std::move(conflict));
}

void TViewlevelConflict::Create(const Pointers<TView>& views, TMergeConflict& parent, TOverlayConflictsByLevel& byLevel,
                                Nodes& level, const TUID& uid, MergeResult result) {
  std::vector<std::unique_ptr<TMergeConflict>> overlays;
  if (auto found = byLevel.find(uid); found != byLevel.end()) {
    overlays = std::move(found->second);
    byLevel.erase(found);
  }
  const Pointers<TViewLevel> ptrs{TView::FindLevelByUID(views.Base, uid), TView::FindLevelByUID(views.Mine, uid),
                                  TView::FindLevelByUID(views.Thrs, uid)};
  const TViewLevel* shown = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  auto conflict = std::make_unique<TViewlevelConflict>(&parent);
  conflict->LevelID = shown ? shown->FUID : uid;
  conflict->FMessage = "Level";
  const bool carries = !overlays.empty();
  for (auto& overlay : overlays) conflict->AddChildConflict(std::move(overlay));
  if (conflict->ProcessMergeResult(level, result, ptrs) || carries) {
    parent.AddChildConflict(std::move(conflict));
  } else {
    // Dropped with its children: nothing below it is kept.
    conflict->ChildConflicts.clear();
  }
}

std::string TViewlevelConflict::ItemTypeName(const TViewLevel&) const { return "<notype>"; }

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

TView* TViewlevelConflict::ViewIn(IModelReader* application) const {
  const auto* owner = dynamic_cast<const IViewOwnerConflict*>(ParentConflict);
  return owner && application ? owner->ViewIn(application) : nullptr;
}

TViewLevel* TViewlevelConflict::LevelIn(IModelReader* application) const {
  TView* view = ViewIn(application);
  return view ? view->FindLevel(LevelID) : nullptr;
}

// With the chart gone, the overlays are asked first, so a level that carries one reports its level
// gone and only a level without overlays reports the chart. An overlay is resolved into its level,
// so the level must be there: one that comes back is made before its overlays, one that goes has
// them resolved first.
void TViewlevelConflict::Resolve(TMergeResolveOption option) {
  TApplicationMergeConflict& root = RootOf(*this);
  const auto resolveOverlays = [&] {
    std::vector<TMergeConflict*> overlays;
    for (const auto& child : ChildConflicts)
      if (dynamic_cast<TOverlayConflict*>(child.get())) overlays.push_back(child.get());
    for (TMergeConflict* overlay : overlays) overlay->Resolve(option);
  };
  TView* view = ViewIn(root.MergedReader());
  if (!view) {
    resolveOverlays();
    throw lu::exception("The chart for this level is no longer in the application.");
  }
  const TBXMLNodePtr& node = NodeOf(option);
  TViewLevel* level = view->FindLevel(LevelID);
  if (!node) {
    // A level already gone takes its overlays with it: nothing is left to resolve below it.
    if (!level) return;
    resolveOverlays();
    if ((level = view->FindLevel(LevelID)) != nullptr) view->RemoveLevel(level);
    return;
  }
  if (level) {
    resolveOverlays();
    level->tofromXML(root.LoadCopy(), node);
    return;
  }
  // A level that comes back first: its overlays are put back into it.
  auto fresh = std::make_unique<TViewLevel>(view);
  fresh->tofromXML(root.LoadCopy(), node);
  view->InsertLevel(std::move(fresh), 1);
  resolveOverlays();
}

TBXMLNodePtr TViewlevelConflict::GetParentXml() {
  return WriteMerged(LevelIn(RootOf(*this).MergedReader()), LevelGone);
}

void TViewlevelConflict::SetParentXml(const TBXMLNodePtr& node) {
  node->RemoveDeletedNodes();
  ReadIntoMerged(*this, LevelIn(RootOf(*this).MergedReader()), node, LevelGone);
}

// The level is named as the view names it everywhere else, the node tree of this same merge included: the
// last level, the tiles level, is the records level and is called "Records", a grouping level carries its
// attribute. The reverse would show a grouping level under the records level's name and the records level
// under a grouping level's form, pointing the user at another level of the chart than the one in conflict:
// a plainly wrong label, against the view's own naming of its levels.
std::string TViewlevelConflict::DisplayName() const {
  const TViewLevel* level = InMergedOrBase(*this, [this](IModelReader* app) { return LevelIn(app); });
  if (!level) return FMessage;
  IModelReader* merged = RootOf(*this).MergedReader();
  return LevelName(*level->View, static_cast<size_t>(IndexOfLevel(*level)), merged ? &merged->MultiDataSet() : nullptr);
}

int32_t TViewlevelConflict::SortIndex() const {
  const TViewLevel* level = InMergedOrBase(*this, [this](IModelReader* app) { return LevelIn(app); });
  return level ? IndexOfLevel(*level) : -1;
}

void TViewlevelConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  LevelID.tofromXML(ToFrom, node->GetOrAddChild("LevelID"));
}

void TViewlevelConflict::WriteItemJSON(TJSONObject& object) const {
  object.Add("itemid", LevelID.ToString());
  object.Add("itemtype", "viewlevel");
}

TOverlay* TOverlayConflict::OverlayIn(IModelReader* application) const {
  if (!application) return nullptr;
  if (const auto* level = dynamic_cast<const TViewlevelConflict*>(ParentConflict)) {
    const TViewLevel* found = level->LevelIn(application);
    return found ? found->View->FindOverlay(OverlayID) : nullptr;
  }
  if (const auto* owner = dynamic_cast<const IViewOwnerConflict*>(ParentConflict)) {
    const TView* view = owner->ViewIn(application);
    return view ? view->FindOverlay(OverlayID) : nullptr;
  }
  return nullptr;
}

void TOverlayConflict::Resolve(TMergeResolveOption option) {
  TApplicationMergeConflict& root = RootOf(*this);
  const auto* parentLevel = dynamic_cast<const TViewlevelConflict*>(ParentConflict);
  TViewLevel* level = parentLevel ? parentLevel->LevelIn(root.MergedReader()) : nullptr;
  if (!level) throw lu::exception("The level for this overlay is no longer in the application.");
  const TBXMLNodePtr& node = NodeOf(option);
  TOverlay* overlay = level->FindOverlay(OverlayID);
  if (!node) {
    if (overlay) level->RemoveOverlay(overlay);
    return;
  }
  if (overlay) {
    overlay->tofromXML(root.LoadCopy(), node);
    return;
  }
  lu::owning_ptr<TOverlay> made = CreateOverlayByTypeName(StoredTypeName(node), level);
  made->tofromXML(root.LoadCopy(), node);
  level->AddOverlay(std::move(made));
}

TBXMLNodePtr TOverlayConflict::GetParentXml() {
  return WriteMerged(OverlayIn(RootOf(*this).MergedReader()), OverlayGone);
}

void TOverlayConflict::SetParentXml(const TBXMLNodePtr& node) {
  node->RemoveDeletedNodes();
  ReadIntoMerged(*this, OverlayIn(RootOf(*this).MergedReader()), node, OverlayGone);
}

std::string TOverlayConflict::DisplayName() const {
  const TOverlay* overlay = InMergedOrBase(*this, [this](IModelReader* app) { return OverlayIn(app); });
  return overlay ? overlay->GetDisplayName() : "Overlayname not found";
}

int32_t TOverlayConflict::SortIndex() const {
  const TOverlay* overlay = InMergedOrBase(*this, [this](IModelReader* app) { return OverlayIn(app); });
  if (!overlay || !overlay->FLevel) return -1;
  const auto& overlays = overlay->FLevel->Overlays;
  for (size_t index = 0; index < overlays.size(); ++index)
    if (overlays[index] == overlay) return static_cast<int32_t>(index);
  return -1;
}

void TOverlayConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  OverlayID.tofromXML(ToFrom, node->GetOrAddChild("OverlayID"));
}

void TOverlayConflict::WriteItemJSON(TJSONObject& object) const {
  object.Add("itemid", OverlayID.ToString());
  object.Add("itemtype", "overlay");
  const TOverlay* overlay = InMergedOrBase(*this, [this](IModelReader* app) { return OverlayIn(app); });
  if (!overlay) return;
  object.Add("type", "overlay");
  object.Add("subtype", OverlayRegistry().TypeTags.TypeNameOf(overlay));
}

}  // namespace DudizezAzevoz

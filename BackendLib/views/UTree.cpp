/*
 * Copies a chain of view levels into linked tree levels and derives from them what a build and a
 * render read. The constructor makes one tree level per view level and ends in UpdateLevels, which
 * can run again on a chain of the same length to refresh settings while the nodes stay. Its steps
 * depend on their order: links first, then transformations, the flags inherited downwards and
 * upwards, and last the resolved attributes. Streaming fills a tree that is already constructed,
 * then remakes what is not stored.
 */
#include "views/UTree.h"

#include "UAssert.h"
#include "UTextHelpers.h"
#include "lu/assert_not_null.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/URecordVisibility.h"
#include "service/UProfileTiming.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UOverlayLines.h"
#include "views/UTreeLevelArrays.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace DudizezAzevoz {

namespace {

// The table rule of every reference the tree resolves.
TTableItem* ResolveInTable(const TTable* table, const TUID& uid) {
  if (table == nullptr || table->MultiDataSet == nullptr) return nullptr;
  TTableItem* item = table->MultiDataSet->GetAttributeByUID(uid);
  if (item == nullptr) return nullptr;
  if (item->Table() == table || item->UID() == TUID::BrokenReference()) return item;
  if (item->Table() != nullptr && item->Table()->IsGlobal()) return item;
  return nullptr;
}

// One sequence for every tree, so that a tree made where another was freed starts on a stamp of its own.
uint64_t NextNodesStamp() {
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the value before the addition, so the first stamp is 1. Relaxed order is
  // enough because only uniqueness matters; the counter publishes no other data.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool HasClientOverlay(const TViewLevel& level) {
  return std::any_of(level.Overlays.begin(), level.Overlays.end(),
                     [](const auto& overlay) { return overlay->IsInteractive(); });
}

}  // namespace

TTree::TTree(TViewLevel* firstLevel, TViewSettings* settings, TTable* table, IRecordVisibility* selected,
             bool addEmptyRecord)
    : FTable(table), FAddEmptyRecord(addEmptyRecord), FSelectedRecords(selected), FNodesStamp(NextNodesStamp()) {
  const TViewLevel* last = lu::assert_not_null(firstLevel);
  while (last->NextLevel != nullptr) last = last->NextLevel;
  // The last level's Depth serves only to reserve room; for depths 0, 1 and 2 that is three
  // places. The depths stored in the tree are counted afresh from 0.
  TreeLevels.reserve(static_cast<size_t>(last->Depth) + 1);
  int32_t depth = 0;
  for (const TViewLevel* v = firstLevel; v != nullptr; v = v->NextLevel, ++depth) {
    auto level = std::make_unique<TTreeLevel>(settings, this);
    level->Assign(*v, lamDuplicate);
    // Assign leaves the per-render attribute alone; the tree takes it over once, here.
    level->InternalAttribute = v->InternalAttribute;
    level->Depth = depth;
    // The top level keeps Up null and the deepest keeps Down null. The derivations below recognise
    // both ends of the tree by these nulls.
    level->Up = nullptr;
    level->Down = nullptr;
    if (!TreeLevels.empty()) {
      TTreeLevel* previous = TreeLevels.back().get();
      previous->Down = level.get();
      previous->NextLevel = level.get();
      level->Up = previous;
      level->PreviousLevel = previous;
    }
    TreeLevels.push_back(std::move(level));
  }
  // Needs a loop of its own, since the deepest level is known only after the whole chain has been
  // copied.
  for (const auto& level : TreeLevels) level->Bottom = TreeLevels.back().get();
  UpdateLevels(firstLevel, settings, table, -1);
}

TTree::~TTree() = default;

void TTree::NodesChanged() { FNodesStamp = NextNodesStamp(); }

void TTree::UpdateLevels(TViewLevel* firstLevel, TViewSettings* settings, TTable* table, int32_t flags) {
  TProfileTiming timing("Update levels", "Start", ptcDetailNodesTree, TUID());
  int32_t chainLength = 0;
  for (const TViewLevel* v = lu::assert_not_null(firstLevel); v != nullptr; v = v->NextLevel) {
    // Both checks come before the first change to the tree. The depth must be in range because it
    // is used as an index into TreeLevels below, and the count catches a chain that has become
    // shorter.
    LU_ASSERT_MSG(v->Depth >= 0 && v->Depth < LevelCount(), "a structural change needs a new tree");
    ++chainLength;
  }
  LU_ASSERT_MSG(chainLength == LevelCount(), "a structural change needs a new tree");
  FTable = table;
  int32_t depth = 0;
  for (const TViewLevel* v = firstLevel; v != nullptr; v = v->NextLevel, ++depth) {
    TTreeLevel& level = *TreeLevels[static_cast<size_t>(v->Depth)];
    level.Table = FTable;
    // Assign clones the view's overlays afresh, so nothing an overlay kept from the last picture (icon
    // measures, drawn stacks, scale state) survives: the flag to drop scale state needs no work of its own.
    level.Assign(*v, lamDuplicate);
    level.ViewSettings = settings;
    level.Depth = depth;
  }
  // The derivations that follow walk Up and Down, so the links have to agree before them.
  LinkLevels();
  DeriveTransformations();
  if ((flags & ulfResetMatrix) != 0) {
    for (const auto& level : TreeLevels) {
      level->MatrixColumns = 0;
      level->MatrixRows = 0;
    }
  }
  DeriveTopDownFlags();
  DeriveBottomUpFlags();
  ResolveLevelAttributes(settings);
  // Comes after ResolveLevelAttributes because it reads the DivisionAttribute of the levels, both
  // to choose the automatic colour and as a fallback.
  ResolveColorAttribute(settings);
  for (const auto& level : TreeLevels) level->UpdateOverlayOrientation();
}

void TTree::DeriveTransformations() {
  for (const auto& level : TreeLevels) level->TransformationMethod = trIdentity;
  for (size_t i = 0; i < TreeLevels.size(); ++i) {
    TTreeLevel& level = *TreeLevels[i];
    // A pie level puts the transformation on the level above it, not on itself: a pie at depth 2
    // gives level 1 trPolarXtoR. The top level has nothing above it, so a pie there changes
    // nothing.
    if (i > 0 && level.DivideMethod == divPie) {
      level.DirectionMethod = dirmHorizontal;
      level.Up->TransformationMethod = trPolarXtoR;
    }
    if (level.DivideMethod == divGanttChart) level.DirectionMethod = dirmHorizontal;
  }
  TTreeLevel* deepest = DeepestLevel();
  // On the deepest level every size method but these three becomes constant. Only the tree's copy
  // is altered, not the view level.
  if (deepest->SizeMethod != smVariable && deepest->SizeMethod != smExpression &&
      deepest->SizeMethod != smConstantUnlesSum)
    deepest->SizeMethod = smConstantSize;
}

// Runs from the top so that the values of the level above are final when a level inherits them.
// NodesTransformed looks at the levels above, while ChildrenTransformed includes the level's own
// transformation. With trPolarXtoR on level 1 alone, ChildrenTransformed is true from level 1 down
// but NodesTransformed only from level 2 down. The top level has nothing above it and uses its own
// transformation for both.
void TTree::DeriveTopDownFlags() {
  for (const auto& level : TreeLevels) {
    const TTreeLevel* up = level->Up;
    const TTransformationMethod own = level->TransformationMethod;
    level->ChildrenHidden = level->HideChildren || (up != nullptr && up->ChildrenHidden);
    level->NodesTransformed =
        up != nullptr ? up->NodesTransformed || up->TransformationMethod != trIdentity : own != trIdentity;
    level->ChildrenTransformed = (up != nullptr && up->ChildrenTransformed) || own != trIdentity;
    // One bit per transformation method found on this level or above it, identity included. With
    // identity on level 0 and trPolarXtoR on level 1, level 0 has one bit set and level 1 has two.
    level->TransformationMask = (1 << own.ToInt()) | (up != nullptr ? up->TransformationMask : 0);
    // Afterwards a switch that is on implies that there is an expression to evaluate.
    if (level->VisibilityFilterExpression.IsEmpty()) level->UseVisibilityFilterExpression = false;
    level->HasStackOverlay = std::any_of(level->Overlays.begin(), level->Overlays.end(), [](const auto& overlay) {
      return overlay->Visibility == allnodesofthesamevalue;
    });
  }
}

void TTree::DeriveBottomUpFlags() {
  // Runs from the deepest level so that a need found below reaches the top: with three levels and
  // an interactive overlay on level 1 only, level 2 stays false while levels 1 and 0 become true.
  // A stacked level counts only if it has a level below it.
  for (auto it = TreeLevels.rbegin(); it != TreeLevels.rend(); ++it) {
    TTreeLevel& level = **it;
    const TTreeLevel* down = level.Down;
    if (down != nullptr)
      level.EmitChildren = down->EmitChildren || HasClientOverlay(level) || level.IsStackedLevel();
    else
      level.EmitChildren = HasClientOverlay(level);
  }
  for (auto it = TreeLevels.rbegin(); it != TreeLevels.rend(); ++it) {
    TTreeLevel& level = **it;
    const TTreeLevel* down = level.Down;
    if (down != nullptr) {
      level.DeepOverlayFlag = down->DeepOverlayFlag;
      // Margins of the deepest level are left out, as no level lies inside it. One margin above
      // zero is enough to set the flag for its level and all those above.
      level.HasChildrenMargins = down->HasChildrenMargins || level.ChildrenMarginLeft > 0 ||
                                 level.ChildrenMarginTop > 0 || level.ChildrenMarginRight > 0 ||
                                 level.ChildrenMarginDown > 0;
    } else {
      level.DeepOverlayFlag = false;
      level.HasChildrenMargins = false;
    }
    // Norm lines reach past their nodes: the extents of this level and those above must be kept.
    if (std::any_of(level.Overlays.begin(), level.Overlays.end(),
                    [](const auto& overlay) { return dynamic_cast<const TOverlayNormLine*>(overlay.get()) != nullptr; }))
      level.DeepOverlayFlag = true;
  }
}

void TTree::ResolveLevelAttributes(TViewSettings* settings) {
  if (settings != nullptr) settings->UserSizeAttributeItem = ResolveAttribute(settings->UserSizeAttribute.UID);
  for (const auto& level : TreeLevels) {
    level->DivisionAttribute = ResolveAttribute(level->GetAttributeRef().UID);
    // The tree level's own member hides the view level's reference of the same name, so the
    // qualified name supplies the UID and the plain one receives the item.
    level->BackgroundColorAttribute = ResolveAttribute(level->TViewLevel::BackgroundColorAttribute.UID);
  }
}

void TTree::ResolveColorAttribute(TViewSettings* settings) {
  if (settings == nullptr) return;
  const TTreeLevel* deepest = DeepestLevel();
  if (settings->ColorMethod == cmAuto) {
    // Starts just above the deepest level and climbs past levels without a resolved attribute or
    // with hidden children. If level 3 is the deepest and level 2 hides its children, level 1 is
    // tried next. The climb ends at the top level even if that has no attribute either.
    const TTreeLevel* level = deepest->Up != nullptr ? deepest->Up : deepest;
    while (level->Up != nullptr && (level->DivisionAttribute == nullptr || level->HideChildren)) level = level->Up;
    settings->ColorAttribute = {level->GetAttributeRef().UID, std::string()};
  } else if (settings->ColorMethod == cmColoredStacks) {
    settings->ColorAttribute = {deepest->GetStackedAttributeUID(), std::string()};
  }
  const TUID colorUID = settings->ColorMethod == cmNoColor ? TUID() : settings->ColorAttribute.UID;
  settings->ColorAttributeItem = ResolveAttribute(colorUID);
  // A colour reference that does not resolve falls back to the deepest level's attribute, which
  // may itself be null.
  if (settings->ColorAttributeItem == nullptr) settings->ColorAttributeItem = deepest->DivisionAttribute;
  // Stacks are coloured by the view's own table, which may differ from the table the tree groups.
  if (settings->ColorMethod == cmColoredStacks && settings->View != nullptr && settings->View->HasModel()) {
    // Replaces the result found above, fallback included, so the same UID is looked up a second
    // time under the other table.
    settings->ColorAttributeItem = ResolveInTable(settings->View->GetTable(), colorUID);
    if (settings->ColorAttributeItem == nullptr) settings->ColorAttributeItem = deepest->DivisionAttribute;
  }
}

TTableItem* TTree::ResolveAttribute(const TUID& uid) const { return ResolveInTable(FTable, uid); }

// A message that is already set wins; BuildTree clears it before each build.
void TTree::UpdateMessage(const TView* view) {
  if (!FMessage.empty()) return;
  int64_t nodes = 0;
  for (const auto& level : TreeLevels) nodes += level->LevelNodesCount;
  // The top node counts as one, so a sum of 1 means that nothing lies below it. A single record
  // under one division node gives 1 + 1 + 1 = 3 and needs no message.
  if (nodes > 1) return;
  if (view == nullptr) return;
  if (!Trim(view->NoTilesMessage).empty())
    FMessage = view->NoTilesMessage;
  else if (view->HasModel())
    FMessage = view->ModelSettings()->NoTilesMessage();
}

std::string TTree::GetMessage(const TDependencyCallback& callback) const {
  // Tested first, so it hides any other message. Exactly MaxEmptyNodes empty nodes are still
  // accepted.
  if (FEmptyNodeCount > MaxEmptyNodes) return TooManyEmptyNodesMessage;
  if (FMessage.empty()) return {};
  // Shown to the end user, so in the application's language (the locale joins the dependencies).
  IModelSession* session = FTable != nullptr ? FTable->ModelSession() : nullptr;
  return session != nullptr ? session->TranslateForEndUser(FMessage, callback) : FMessage;
}

void TTree::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  tofromStreamTableRef(ToFrom, stream, FTable);
  ToFrom.tofromBinary8(stream, FAddEmptyRecord);
  ToFrom.tofromBinary8(stream, FEmptyRecordAdded);
  ToFrom.tofromBinary8(stream, FLabelExpressionFlag);
  ToFrom.tofromBinaryString(stream, FMessage);
  ToFrom.tofromBinaryString(stream, FSortErrors);
  ToFrom.tofromBinaryString(stream, FSizeAttributeError);
  ToFrom.tofromBinaryString(stream, FLevelErrors);
  // When storing, this writes the tree's own count. When loading, the stored count replaces it and
  // must match, because the loop below reads into existing levels and creates none.
  uint64_t loadedTreeLevelSize = TreeLevels.size();
  ToFrom.tofromBinary64(stream, loadedTreeLevelSize);
  LU_ASSERT(loadedTreeLevelSize == TreeLevels.size());
  for (const auto& level : TreeLevels) level->tofromStream(ToFrom, stream);
  if (ToFrom.isLoading()) {
    // Loading has replaced the nodes, so anything derived under the previous stamp must no longer
    // match.
    NodesChanged();
    // Header and scale links and compiled expressions are not stored: they are made again.
    CollectHeaderOverlays();
    CollectScaleOverlays();
    CreateExpressions();
    LinkLevels();
  }
}

TTreeMapNode TTree::RootNode() const { return TTreeMapNode(TreeLevels.front().get(), 0); }

TTreeLevel* TTree::DeepestLevel() const { return TreeLevels.back().get(); }

TTreeLevel* TTree::FindLevelByUID(const TUID& uid) const {
  for (const auto& level : TreeLevels)
    if (level->UID() == uid) return level.get();
  return nullptr;
}

TDashboardItem* TTree::GetDashboardItem() const {
  LU_ASSERT(!TreeLevels.empty());
  const TViewSettings* settings = TreeLevels.front()->ViewSettings;
  if (settings == nullptr || settings->View == nullptr) return nullptr;
  return settings->View->FDashboardItem;
}

TDashboardItemOrSettings TTree::GetDashboardItemContext() const {
  TDashboardItem* item = GetDashboardItem();
  // A view item's settings are its view's, which the top level reads.
  return TDashboardItemOrSettings(item, item != nullptr ? TreeLevels.front()->ViewSettings : nullptr,
                                  TreeLevels.front()->Table);
}

void TTree::LinkLevels() {
  // Writing k + 1 < size avoids subtracting from an unsigned size, which would wrap for an empty
  // vector. The outer ends, the top's Up and the deepest's Down, are not written here and stay as
  // the constructor left them.
  for (size_t k = 0; k + 1 < TreeLevels.size(); ++k) {
    TTreeLevel* upper = TreeLevels[k].get();
    TTreeLevel* lower = TreeLevels[k + 1].get();
    lower->Up = upper;
    lower->PreviousLevel = upper;
    upper->Down = lower;
    upper->NextLevel = lower;
  }
}

void TTree::MarkFastChartTree() {
  LU_ASSERT_MSG(!FIsFastChartTree, "should only be set once");
  FIsFastChartTree = true;
}

bool TTree::IsRecordFilteredOut(int32_t record) const {
  // With a selection present, a negative record such as the placeholder -4 that AddVisibleRecords
  // adds counts as filtered out. Testing the sign first also keeps it from turning into a huge
  // index in the cast.
  return FSelectedRecords != nullptr &&
         (record < 0 || !FSelectedRecords->VisibilityScan().IsVisible(static_cast<size_t>(record)));
}

}  // namespace DudizezAzevoz

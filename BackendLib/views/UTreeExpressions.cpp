/*
 * Turns the expression texts of a tree's levels and overlays into compiled objects, filters the
 * nodes and sizes the per-node arrays. CreateExpressions fills the slots through CreateExpression,
 * where a null slot means that there is no usable expression. FilterNodes then marks, drops and
 * recounts nodes, repeating while a visibility filter reports dropped nodes. The array lengths
 * follow each level's LevelNodesCount, so they have to be set again after the node counts change.
 * Model access goes through ApplicationOf, which reads the top level and therefore needs a tree
 * with at least one level.
 */
#include "log/ULogging.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/UKivContext.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UTreeLevelOverlays.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

namespace {

// The two roles a tree asks of the application; both null without one.
struct TTreeModel {
  IModelReader* Reader = nullptr;
  IModelSettings* Settings = nullptr;
};

// The top level's view reaches the application: its formats and the node-merging switch.
TTreeModel ApplicationOf(const TTree& tree) {
  const TViewSettings* settings = tree.TreeLevels.front()->ViewSettings;
  // The view's model is preferred, and the table's is the fallback. A tree with neither gets two
  // null roles, which callers must test before use.
  if (settings != nullptr && settings->View != nullptr && settings->View->HasModel())
    return {settings->View->ModelReader(), settings->View->ModelSettings()};
  if (tree.FTable == nullptr) return {};
  return {tree.FTable->ModelReader(), tree.FTable->ModelSettings()};
}

// A text the expression editor already marked as broken carries ESC and "Error" in front.
bool IsMarkedBroken(const TExpressionString& text) {
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, the E of "Error" would be read as part of the escape.
  return text.Text().starts_with(
      "\x1b"
      "Error");
}

void LogUnexpectedErrors(const TKiv& kiv, const TExpressionString& text) {
  std::string messages;
  for (const std::string& message : MessageTextSet(kiv.Errors)) messages += (messages.empty() ? "" : ", ") + message;
  Log("Error: BUG: Unexpected errors in expression: " + messages + ".\nErrors: " + text.Text() + ".");
}

// Sums in 64 bits, as the 32-bit counts of several levels could together overflow.
int64_t NodeCount(const TTree& tree) {
  int64_t count = 0;
  for (const auto& level : tree.TreeLevels) count += level->LevelNodesCount;
  return count;
}

// Resets the marks before each repetition: every node starts as kept, so a level with 5 nodes gets
// five ones, and the kept count starts at zero. The lengths come from the current LevelNodesCount,
// which may have shrunk in the previous repetition.
void StartFilterRepetition(TTree& tree) {
  for (const auto& level : tree.TreeLevels) {
    level->KeptNodesCount = 0;
    level->NKeep = TMemoryMappedFileArray<bool_t>(std::vector<bool_t>(static_cast<size_t>(level->LevelNodesCount), 1));
    level->VisibilityFilterApplied = false;
  }
}

void SizeToNodes(TTreeLevel& level, auto& array) { array.SetLength(static_cast<uint64_t>(level.LevelNodesCount)); }

// The deepest level has nothing below it and gets no leaf counts, so its NLeafCount must not be
// indexed on the strength of this call.
void SizeLeafCounts(TTree& tree) {
  for (const auto& level : tree.TreeLevels)
    if (level->Down != nullptr) SizeToNodes(*level, level->NLeafCount);
}

void SizeLayoutArrays(TTree& tree) {
  for (const auto& level : tree.TreeLevels) {
    // A level without a division attribute counts as having one value. The automatic sizes are
    // kept per value rather than per node, with extra slots for the special values: 12 unique
    // values need 12 + SpecialValueIndexCount entries.
    const int32_t values = level->DivisionAttribute != nullptr ? level->DivisionAttribute->UniqueValueCount() : 1;
    const uint64_t perValue = static_cast<uint64_t>(values) + SpecialValueIndexCount;
    if (level->AutoWidth) level->AutoWidthPerValue.SetLength(perValue);
    if (level->AutoHeight) level->AutoHeightPerValue.SetLength(perValue);
    level->NAxisTransform.clear();
    // A level that merges all its nodes gets no rectangle per node here, so code reading NRect has
    // to allow for that.
    if (level->DivideMethod != divMergeAllNodes) SizeToNodes(*level, level->NRect);
    if (level->Down != nullptr) {
      SizeToNodes(*level, level->NInnerRect);
      SizeToNodes(*level, level->NDirection);
    }
    // Starts with every node invisible; whoever finds a node to be visible has to set its bit.
    level->VisibleNodes.SetSize(level->LevelNodesCount, 0);
    level->VisibleNodes.Fill(false);
  }
  // A fixed node size on a level fixes the sizes of every level above it.
  bool fixedWidth = false;
  // Both flags stay set once raised on the way up. With levels A, B, C, D from the top and a
  // WidthOfNode of 40 on B, C gets length 0 while B and A get one entry per node; D, the deepest,
  // is not visited. Length 0 also clears what an earlier layout left behind.
  bool fixedHeight = false;
  for (TTreeLevel* level = tree.DeepestLevel()->Up; level != nullptr; level = level->Up) {
    fixedWidth = fixedWidth || level->WidthOfNode > 0 || level->FillScreenHorz;
    fixedHeight = fixedHeight || level->HeightOfNode > 0 || level->FillScreenVert;
    level->NFixedWidth.SetLength(fixedWidth ? static_cast<uint64_t>(level->LevelNodesCount) : 0);
    level->NFixedHeight.SetLength(fixedHeight ? static_cast<uint64_t>(level->LevelNodesCount) : 0);
  }
}

}  // namespace

// Returns null if the text does not compile. The errors are logged only when they are unexpected:
// an empty text or one already marked as broken fails silently.
std::unique_ptr<TKiv> TTree::CreateExpression(const TExpressionString& text, bool defaultFormats) {
  std::unique_ptr<TKiv> kiv = CompileExpression(text, defaultFormats);
  if (kiv->Errors.empty()) return kiv;
  if (!text.IsEmpty() && !IsMarkedBroken(text)) LogUnexpectedErrors(*kiv, text);
  return nullptr;
}

std::unique_ptr<TKiv> TTree::CompileExpression(const TExpressionString& text, bool defaultFormats) {
  const TTreeModel application = ApplicationOf(*this);
  // Settings is dereferenced only when Reader is set, which relies on ApplicationOf supplying the
  // two together. Without an application the standard formats apply, whatever defaultFormats says.
  const TFormatSettings* formats = defaultFormats || application.Reader == nullptr
                                       ? &StandardFormatSettings
                                       : &application.Settings->ApplicationDisplaySettings().Format;
  // The application's data set takes precedence; the table's own serves a tree without an
  // application, and null remains if there is no table either.
  TMultiDataSet* dataSet = application.Reader  ? &application.Reader->MultiDataSet()
                           : FTable != nullptr ? FTable->MultiDataSet
                                               : nullptr;
  // The list has one entry even without a table, and that entry is then null.
  const std::vector<TTable*> tables{FTable};
  return std::make_unique<TKiv>(text, GetDashboardItemContext(), formats, dataSet, &tables, nullptr, TExprOptions(),
                                DefaultLoadSave());
}

void TTree::CreateExpressions() {
  for (const auto& owned : TreeLevels) {
    TTreeLevel& level = *owned;
    const TViewSettings* settings = level.ViewSettings;
    auto fill = [this](std::unique_ptr<TKiv>& slot, bool condition, const TExpressionString& text,
                       bool defaultFormats = false) {
      // Emptied before the condition is tested, so that a switched-off or failed expression leaves
      // null instead of the object compiled earlier.
      slot.reset();
      if (condition) slot = CreateExpression(text, defaultFormats);
    };
    fill(level.VisibilityFilterExpressionObj, level.UseVisibilityFilterExpression, level.VisibilityFilterExpression);
    fill(level.SizeExpressionObj, level.SizeMethod == smExpression, level.SizeExpression);
    fill(level.SortExpressionObj, level.SortMethod == soExpression, level.SortExpression);
    fill(level.BackgroundColorExpressionObj, !level.BackgroundColorExpression.IsEmpty(),
         level.BackgroundColorExpression, true);
    // These five depend on the view settings and are emptied outside the test, because a level
    // without settings would otherwise keep its old objects.
    level.ColorExpressionObj.reset();
    level.UserSizeMaxExpressionObj.reset();
    level.UserSizeMinExpressionObj.reset();
    level.UserSizeExpressionObj.reset();
    level.CategorySizeExpressionObj.reset();
    if (settings != nullptr) {
      fill(level.ColorExpressionObj, !settings->ColorExpression.IsEmpty(), settings->ColorExpression, true);
      fill(level.UserSizeMaxExpressionObj, settings->UserSizeUseMaxExpression, settings->UserSizeMaxExpression);
      fill(level.UserSizeMinExpressionObj, settings->UserSizeUseMinExpression, settings->UserSizeMinExpression);
      const bool custom = settings->UserSizeMethod == usersizeCustom;
      fill(level.UserSizeExpressionObj, custom, settings->UserSizeExpression);
      // The category size has no text of its own. It is compiled from a rewritten copy of the user
      // size expression, so the two slots have to be refreshed together.
      if (custom)
        level.CategorySizeExpressionObj =
            CreateExpression(ToCategoryCacheExpression(settings->UserSizeExpression), false);
    }
    for (const auto& overlay : level.Overlays) CreateOverlayExpressions(overlay.get());
  }
}

// Every slot is emptied before it is filled again; the drawing compiles a slot still empty when it needs it.
void TTree::CreateOverlayExpressions(TOverlay* overlay) {
  // The drawing of lines and rectangles reads an empty slot as "no expression".
  const auto compileUnlessEmpty = [this](const TExpressionString& text) {
    return text.IsEmpty() ? nullptr : CreateExpression(text, false);
  };
  overlay->VisibilityExpressionObj.reset();
  if (!overlay->VisibilityExpression.IsEmpty())
    overlay->VisibilityExpressionObj = CreateExpression(overlay->VisibilityExpression, false);
  // The type tests are independent rather than chained, so an overlay passes through every block
  // whose type it matches.
  if (auto* hint = dynamic_cast<TOverlayHint*>(overlay)) {
    hint->ExpressionObj.reset();
    hint->ExpressionObj = CreateExpression(hint->Expression, false);
  }
  if (auto* label = dynamic_cast<TOverlayLabel*>(overlay)) {
    label->ExpressionObj = CreateExpression(label->Expression, false);
    // A label always shown whose text reads the selection must be drawn again when the selection changes.
    if (label->Visibility == vbAlways && label->ExpressionObj && label->ExpressionObj->METAInfo.UsesSelection)
      FLabelExpressionFlag = true;
    label->NodeHorizontalExpressionObj = CreateExpression(label->NodeHorizontalExpression, false);
    label->NodeVerticalExpressionObj = CreateExpression(label->NodeVerticalExpression, false);
    // Attributes are stored as UIDs and resolved to pointers here, so a changed UID takes effect
    // only after this method has run again.
    label->FColorAttribute = ResolveAttribute(label->ColorAttributeID.UID);
    label->ColorExpressionObj.reset();
    // Like every colour expression it takes the program's default formats.
    label->ColorExpressionObj = CreateExpression(label->ColorExpression, true);
  }
  if (auto* norm = dynamic_cast<TOverlayNormLine*>(overlay)) {
    norm->FColorAttribute = ResolveAttribute(norm->ColorAttributeName.UID);
    norm->NormExpressionObj.reset();
    norm->NormEndExpressionObj.reset();
    norm->ColorExpressionObj.reset();
    norm->NormExpressionObj = compileUnlessEmpty(norm->NormExpression);
    norm->NormEndExpressionObj = compileUnlessEmpty(norm->NormEndExpression);
    norm->ColorExpressionObj = compileUnlessEmpty(norm->ColorExpression);
  }
  if (auto* rectangle = dynamic_cast<TOverlayRectangle*>(overlay)) {
    rectangle->NodeExpressionLeftObj.reset();
    rectangle->NodeExpressionTopObj.reset();
    rectangle->NodeExpressionRightObj.reset();
    rectangle->NodeExpressionBottomObj.reset();
    rectangle->NodeExpressionLeftObj = compileUnlessEmpty(rectangle->NodeExpressionLeft);
    rectangle->NodeExpressionTopObj = compileUnlessEmpty(rectangle->NodeExpressionTop);
    rectangle->NodeExpressionRightObj = compileUnlessEmpty(rectangle->NodeExpressionRight);
    rectangle->NodeExpressionBottomObj = compileUnlessEmpty(rectangle->NodeExpressionBottom);
  }
  if (auto* line = dynamic_cast<TOverlayLine*>(overlay)) line->FColorAttribute = ResolveAttribute(line->ColorAttributeName.UID);
  if (auto* icon = dynamic_cast<TOverlayIcon*>(overlay)) {
    icon->FAggregateAttribute = ResolveAttribute(icon->ImageAggragateMap.UID);
    icon->FImageAttribute = ResolveAttribute(icon->ImageMap.UID);
    icon->ImageMethodExpressionObj.reset();
    icon->SizeExpressionObj.reset();
    // An expression is compiled only if the chosen method uses it. A text left over from another
    // method stays uncompiled and its slot null.
    if (icon->ImageMethod == acExpression && !icon->ImageMethodExpression.IsEmpty())
      icon->ImageMethodExpressionObj = CreateExpression(icon->ImageMethodExpression, false);
    if (icon->SizeMethod == smIExpression && !icon->SizeExpression.IsEmpty())
      icon->SizeExpressionObj = CreateExpression(icon->SizeExpression, false);
  }
}

// Drops only the slots named here, and only from index 1 on: the top level keeps its objects, and
// so do the sort, colour, user size and overlay visibility slots of every level.
void TTree::ClearExpressions() {
  for (size_t i = 1; i < TreeLevels.size(); ++i) {
    TTreeLevel& level = *TreeLevels[i];
    level.VisibilityFilterExpressionObj.reset();
    level.SizeExpressionObj.reset();
    for (const auto& overlay : level.Overlays) {
      if (auto* hint = dynamic_cast<TOverlayHint*>(overlay.get())) hint->ExpressionObj.reset();
      if (auto* label = dynamic_cast<TOverlayLabel*>(overlay.get())) {
        label->ExpressionObj.reset();
        label->NodeHorizontalExpressionObj.reset();
        label->NodeVerticalExpressionObj.reset();
      }
      if (auto* norm = dynamic_cast<TOverlayNormLine*>(overlay.get())) {
        norm->NormExpressionObj.reset();
        norm->NormEndExpressionObj.reset();
      }
    }
  }
}

// Looks at the switch and not at the compiled object, so a level whose filter failed to compile
// still counts.
bool TTree::HasVisibilityFilters() const {
  for (const auto& level : TreeLevels)
    if (level->UseVisibilityFilterExpression) return true;
  return false;
}

// Pass 0 applies the visibility filters and may repeat; pass 1 applies the top X binning once. Any
// other pass just rebuilds the children arrays and counts with every node marked as kept.
void TTree::FilterNodes(int32_t pass, TView* view, const TDependencyCallback& callback) {
  TProfileTiming timing("Filter node tree level", "Start", ptcDetailNodesTree, TUID(),
                        TProfileProperties{{"name", "<>"}});
  TTreeLevel& top = *TreeLevels.front();
  for (;;) {
    // Has to be taken before the filter runs, as it is the yardstick for progress below: going
    // from 100 nodes to 90 allows another repetition, while staying at 100 ends the loop.
    const int64_t nodesBefore = NodeCount(*this);
    StartFilterRepetition(*this);
    bool again = false;
    if (pass == 0)
      again = top.ApplyVisibilityFilter(callback);
    else if (pass == 1)
      top.ApplyTopXBinning();
    CreateChildrenArrays(true, false);
    // The marks serve a single repetition. They are released once the children arrays exist, and
    // StartFilterRepetition builds new ones at the new length.
    for (const auto& level : TreeLevels) level->NKeep = TMemoryMappedFileArray<bool_t>();
    SetArrayLengths(1);
    // Must follow the rebuilding of the children arrays, since the lengths are taken from the node
    // counts of that moment.
    SizeLeafCounts(*this);
    top.UpdateRecordCounts(0);
    // Used for the timing record only. A tree with a single level reports 1, and an empty array
    // reports 0, which avoids reading node 0 where there is none.
    const int32_t topCount = top.Down == nullptr ? 1 : top.NLeafCount.empty() ? 0 : top.NLeafCount[0];
    TProfileTiming counts("Update nodes counts", "Start", ptcDetailNodesTree, TUID(),
                          TProfileProperties{{"count", std::to_string(topCount)}});
    // Every repetition must drop a node, so the node count bounds them; a level that reports a drop
    // and keeps its nodes would otherwise repeat for ever.
    if (again && NodeCount(*this) >= nodesBefore) {
      Log("Error: BUG: A visibility filter reported dropped nodes but dropped none; filtering stops.");
      again = false;
    }
    if (!again) break;
  }
  UpdateMessage(view);
}

// The flags are bits that can be combined: 2 sizes the leaf counts, 0x40 the layout arrays and 8
// the colours, so 0x4A does all three. Other bits are ignored, so the value 1 sizes nothing.
void TTree::SetArrayLengths(int32_t flags) {
  TProfileTiming timing("Set array lengths", "Start", ptcDetailNodesTree, TUID());
  if ((flags & 2) != 0) SizeLeafCounts(*this);
  if ((flags & 0x40) != 0) SizeLayoutArrays(*this);
  // Node colours are sized for the deepest level alone.
  if ((flags & 8) != 0) SizeToNodes(*DeepestLevel(), DeepestLevel()->NColor);
}

void TTree::CollectScaleOverlays() {
  for (const auto& level : TreeLevels) AssignAxisScaleOverlays(*level);
}

// Finds the attribute, and the level divided by it, that a selection in this tree refers to. Both
// parts stay empty unless the application merges the nodes of the deepest level. A null level can
// still come with a UID, so callers must test the two separately.
std::pair<TUID, TTreeLevel*> TTree::GetSelectionLevel(TView* view) {
  const TTreeModel application = ApplicationOf(*this);
  if (application.Reader == nullptr || !application.Settings->MergesDeepestLevelNodes()) return {TUID(), nullptr};
  if (view != nullptr && !view->SelectionAttribute.empty()) {
    // Searches upwards, so if two levels share the attribute the deeper one is returned. When no
    // level matches, the view's choice is still returned, without a level.
    for (TTreeLevel* level = DeepestLevel(); level != nullptr; level = level->Up)
      if (level->GetAttributeRef().UID == view->SelectionAttribute) return {view->SelectionAttribute, level};
    return {view->SelectionAttribute, nullptr};
  }
  for (TTreeLevel* level = DeepestLevel(); level != nullptr; level = level->Up) {
    TTableItem* attribute = level->DivisionAttribute;
    // Skips levels without an attribute and the deepest level itself. With Country above City and
    // City deepest, City is passed over and Country is returned.
    if (attribute == nullptr || level->Down == nullptr) continue;
    // A level divided by an attribute selector selects by the attribute the end user chose last.
    TTableItem* resolved = attribute->ResolvedItem();
    if (resolved != nullptr && resolved->AsTableItemControl() != nullptr) {
      IKivContext& controls = application.Reader->KivContext();
      if (controls.ControlKind(*resolved) == TKivControlKind::Selector) {
        const std::vector<TUID> chosen = controls.SelectedAttributeUIDsFor(*resolved, attribute, NoDependencyTracking);
        // If nothing has been chosen in the selector, control falls through to the return below,
        // which gives the level's own attribute.
        if (!chosen.empty()) return {chosen.back(), level};
      }
    }
    return {attribute->UID(), level};
  }
  return {TUID(), nullptr};
}

}  // namespace DudizezAzevoz

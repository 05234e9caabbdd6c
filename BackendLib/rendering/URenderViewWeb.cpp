/*
 * Turns a rendered chart view into JSON for a browser. Render writes the native parameters, runs
 * the inherited render pipeline and, when that reports differences, sends a description of the
 * view plus the first nodes. The description is assembled from the tree, working view and root
 * node which the pipeline left behind, so the JSON builders for labels, scales and selection
 * depths count on a render having run first. Level numbers in the answers are positions in the
 * current tree, found by comparing level addresses. Click actions are reduced to an address or a
 * kind, and an action that cannot be carried over becomes a logged warning instead of ending the
 * description.
 */
#include "rendering/URenderViewWeb.h"

#include "UAssert.h"
#include "actions/UActionStep.h"
#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboardItemView.h"
#include "gr32/UBitmap32.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/UModelRoles.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UTree.h"
#include "views/UTreeLevelOverlays.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace DudizezAzevoz {

namespace {

// The return type lets the call stand where the base constructor expects a table; since it never
// returns, the base constructor is not entered.
[[noreturn]] TTable* RefuseTableConstructor() { lu::ReportAssertionFailure("false", "URenderDashboardItem", 35, ""); }

// The flags of the label overlays that lie outside the node positions and serve the screen.
constexpr int32_t OutsideLabelFlags = 24;

// Limits only the upper side: 12,000,000 becomes 10,000,000, while the -1 of a chart not laid out
// yet passes through.
int32_t Capped(int32_t side) { return side < MaxViewInfoSide ? side : MaxViewInfoSide; }

bool HasLevelAttribute(const TTreeLevel& level) { return level.DivisionAttribute != nullptr; }

// Shared by MaxSelectionDepth and SelectionScalesJSON, so that the depth announced to the client
// and the hit areas sent to it follow the same choice of scales.
bool IsSelectionScale(const TTreeLevel& level, const TOverlayScale& scale) {
  return level.DivideMethod == divScatterplot || level.DivideMethod == divGanttChart || scale.IsCategoryDateAxis;
}

// A label whose text is the node's value or category name.
bool IsValueLabel(const TOverlayLabel& label) {
  for (const char* function : {"value", "categoryname"})
    if (label.Expression.IsSameExpression(nullptr, function)) return true;
  return false;
}

}  // namespace

TRenderViewWeb::TRenderViewWeb(TDashboardItemView& item, IModelReader* reader) : TRenderView(item, reader) {}

TRenderViewWeb::TRenderViewWeb(TTable*) : TRenderView(RefuseTableConstructor()) {}

TRenderViewWeb::~TRenderViewWeb() = default;

void TRenderViewWeb::InitializeImpl() {
  // The next line goes through the table to the model settings, so both must exist by the time the
  // object is initialised.
  LU_ASSERT_REPORT(Table() && Table()->ModelReader(), "Table() && Table()->Application()", __LINE__, "");
  // The application's settings are the base and the item's own are laid over them; swapping the
  // two would let the application win.
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(DisplaySettings()));
}

void TRenderViewWeb::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  // The base state comes first and the two counters follow in a fixed order. The stream holds bare
  // values, so another order would misread caches already written.
  TRenderView::tofromAttrCache(ToFrom, stream);
  ToFrom.tofromBinary64(*stream, NodesUuid);
  ToFrom.tofromBinary64(*stream, ViewStateTag);
}

TDependencyCallback TRenderViewWeb::Dependencies() const {
  return ResetExtraUsedAttributeOutputHashes ? DependencyCallback[diRecords] : NoDependencyTracking;
}

TTreeLevel& TRenderViewWeb::LevelOf(TTreeMapNodeConst node) const {
  LU_ASSERT_MSG(Tree && node.TreeLevel, "Object is nullptr");
  // The level is looked up by address in the current tree, so a node whose level is not in it
  // stops at the check below instead of indexing with -1.
  const int32_t number = LevelNumberOf(node.TreeLevel);
  LU_ASSERT_MSG(number >= 0, "the node's level is not of the rendered tree");
  return *Tree->TreeLevels[static_cast<size_t>(number)];
}

int32_t TRenderViewWeb::LevelNumberOf(const TTreeLevel* level) const {
  if (Tree)
    for (int32_t i = 0; i < Tree->LevelCount(); ++i)
      if (Tree->TreeLevels[static_cast<size_t>(i)].get() == level) return i;
  return -1;
}

TTable* TRenderViewWeb::ViewTable() const {
  if (!OrigView || !FMultiDataSet) return nullptr;
  return TView::FindTable(OrigView, *FMultiDataSet, true);
}

std::vector<TTableItemControl*> TRenderViewWeb::SelectionFilterControls() const {
  std::vector<TTableItemControl*> controls;
  const TModelRoles context = ModelRolesOf(this);
  if (!context) return controls;
  for (const TControlRef& ref : context.Session->GetSelectionFilters(Dependencies())) {
    // A reference whose item is not found, or is not a control, is left out, so the list can be
    // shorter than the session's filters and holds no null.
    TTableItem* item = context.Reader->MultiDataSet().GetAttributeByUIDNoCreate(ref.UID);
    TTableItemControl* control = item ? item->AsControl() : nullptr;
    if (control) controls.push_back(control);
  }
  return controls;
}

bool TRenderViewWeb::UsesSelectionFilters() const { return OrigView && OrigView->UsesSelectionFilters(); }

void TRenderViewWeb::Render(TJSONObject& json, TDashboardItem*) {
  // Written before the render and before each early return, so the client gets these parameters
  // even when no view information follows.
  WriteNativeParams(json);
  const bool changed = !RenderView(ViewportWidth, ViewportHeight, true, LastOffsetX, LastOffsetY).Empty();
  // Before the client sized the item there is nothing to send. A tree without its root node is a broken
  // invariant that the view information reports.
  if (!Tree || (ViewportWidth == 0 && ViewportHeight == 0)) return;
  // An unchanged view keeps its state tag and sends no nodes; the client goes on with what it has.
  if (!changed) {
    TJSONObject nochange;
    nochange.Add("nochange", true);
    json.AddObject("viewinfo", nochange);
    return;
  }
  // Must precede ViewInfoJSON, which writes the tag: after tag 4, a changed render goes out as 5.
  ++ViewStateTag;
  json.AddObject("viewinfo", ViewInfoJSON());
  json.AddObject("nodeinfo", NewNodesAtPosition(-1, -1, ""));
}

TJSONObject TRenderViewWeb::ViewInfoJSON() {
  LU_ASSERT_MSG(Tree && OrigView, "Object is nullptr");
  TJSONObject info;
  info.Add("viewid", OrigView->UID());
  info.Add("viewstatetag", ViewStateTag);
  // The table may be null; the count is then 0 and the selected and hidden flags rest on the
  // remaining conditions.
  TTable* table = ViewTable();
  info.Add("datacount", table ? table->DataCount() : 0);
  TJSONArray transformations;
  for (int32_t i = 0; i < WorkingView->LevelCount(); ++i) {
    const TViewLevel& level = *WorkingView->GetLevel(i);
    TJSONObject entry;
    // The method is sent counting from one, so the enumerator with value 0 arrives as 1.
    entry.Add("method", static_cast<int32_t>(level.TransformationMethod) + 1);
    entry.Add("stacked", level.IsStackedLevel());
    transformations.AddObject(entry);
  }
  info.AddArray("leveltransformations", transformations);
  LU_ASSERT_REPORT(FRootNode.TreeLevel != nullptr, "t", __LINE__, "No rootnode");
  const TTreeLevel* root = FRootNode.TreeLevel;
  // Walks down until a level has nothing below it or hides its children. With the root at level 1
  // and the walk ending at level 3, depth is 2 and zoomdepth is 1; a root that hides its children
  // gives depth 0.
  const TTreeLevel* reached = root;
  while (IsShownBelow(*reached)) reached = reached->Down;
  const int32_t rootNumber = LevelNumberOf(root);
  info.Add("depth", LevelNumberOf(reached) - rootNumber);
  info.Add("zoomdepth", rootNumber);
  info.Add("actualWidth", Capped(LastChartWidth));
  info.Add("actualHeight", Capped(LastChartHeight));
  // Compares the uncapped sizes. A side of exactly 10,000,000 does not count as truncated, one of
  // 10,000,001 does.
  info.Add("ViewTruncated", LastChartWidth > MaxViewInfoSide || LastChartHeight > MaxViewInfoSide);
  const bool selected = (table && table->FSelectedRecords.SelectedCount() > 0) || !SelectionFilterControls().empty();
  info.Add("nodesselected", selected);
  info.Add("nodeshidden", table && table->FHiddenRecords.SelectedCount() > 0);
  info.AddObject("overlay", Tree->GetDrawingCommands());
  info.AddArray("ofvislabels", GetOverlayOfVisLabelsJSON());
  info.AddArray("selectionscales", SelectionScalesJSON());
  info.Add("useselectionfilters", UsesSelectionFilters());
  info.Add("showtiles", ShowTiles());
  info.Add("maxSelectionDepth", MaxSelectionDepth());
  info.Add("currentSelectionDepth", CurrentSelectionDepth());
  IModelSettings* context = ModelSettings();
  const uint32_t color = context ? context->ResolveColor(context->SelectionColor()) : 0xFF0000FFu;
  info.AddColor("selectionColor", color);
  // Keeps the low 24 bits and replaces the top byte with 0x32, that is 50 of 255: the fallback
  // 0xFF0000FF becomes 0x320000FF.
  info.AddColor("selectionInnerColor", (color & 0xFFFFFFu) | 0x32000000u);
  // Level errors take precedence over the size attribute's error, and the member is missing when
  // both are empty.
  const std::string& warning = !Tree->FLevelErrors.empty() ? Tree->FLevelErrors : Tree->FSizeAttributeError;
  if (!warning.empty()) info.Add("levelWarningMessage", warning);
  return info;
}

bool TRenderViewWeb::ShowTiles() const {
  // The early answer also keeps DeepestLevel from being asked of a tree without levels.
  if (!Tree || Tree->TreeLevels.empty()) return true;
  // The tile flag of a level is the one its view level saves as "IsTilesLevel": it has no next level.
  if (Tree->DeepestLevel()->NextLevel != nullptr) return true;
  // Tiles that carry always-visible norm lines or icons below the top are still shown.
  if (Tree->LevelCount() < 2) return false;
  const TTreeLevel& second = *Tree->TreeLevels[1];
  return !second.CollectNormLineOverlays(vbAlways).empty() || !second.CollectIconOverlays(vbAlways).empty();
}

int32_t TRenderViewWeb::MaxSelectionDepth() const {
  // -1 means that selecting is not allowed, whereas 0 is also the answer when it is allowed but no
  // level qualifies.
  if (!OrigView || !OrigView->Settings.AllowSelections) return -1;
  int32_t result = 0;
  if (!Tree) return result;
  // Later levels overwrite earlier ones, so the deepest match wins: if levels 1 and 3 qualify, the
  // result is 3.
  for (int32_t i = 0; i < Tree->LevelCount(); ++i) {
    const TTreeLevel& level = *Tree->TreeLevels[static_cast<size_t>(i)];
    bool valueLabel = false;
    for (const auto& overlay : level.Overlays)
      if (const auto* label = dynamic_cast<const TOverlayLabel*>(overlay.get()); label && IsValueLabel(*label))
        valueLabel = true;
    // A value label or stacking counts only on a level with a division attribute. A level that
    // fails here can still qualify through a scale below, where no attribute is required.
    if ((valueLabel || level.IsStackedLevel()) && HasLevelAttribute(level)) {
      result = i;
      continue;
    }
    for (const auto& overlay : level.Overlays)
      if (const auto* scale = dynamic_cast<const TOverlayScale*>(overlay.get());
          scale && IsSelectionScale(level, *scale)) {
        result = i;
        break;
      }
  }
  return result;
}

int32_t TRenderViewWeb::CurrentSelectionDepth() const {
  int32_t result = -1;
  if (!Tree) return result;
  for (TTableItemControl* control : SelectionFilterControls()) {
    TTableItem* filter = control->GetFilterAttribute(Dependencies());
    TTableItem* resolvedFilter = filter ? filter->ResolveForTable(0, nullptr) : nullptr;
    // Skipping an unresolved filter also keeps it from matching a level attribute that resolves to
    // null as well.
    if (!resolvedFilter) continue;
    for (int32_t i = 0; i < Tree->LevelCount(); ++i) {
      TTableItem* attribute = Tree->TreeLevels[static_cast<size_t>(i)]->DivisionAttribute;
      // Both sides are resolved the same way before their addresses are compared. The maximum is
      // needed because filters come in no particular depth order: matches at 2 and then 1 must
      // leave 2.
      if (attribute && attribute->ResolveForTable(0, nullptr) == resolvedFilter) result = std::max(result, i);
    }
  }
  return result;
}

TJSONArray TRenderViewWeb::SelectionScalesJSON() {
  TJSONArray scales;
  if (!Tree || Tree->LevelCount() == 0) return scales;
  // Has to run before the loops read the scales' index entries and their boxes.
  Tree->TreeLevels.front()->PrepareScales();
  for (int32_t number = 0; number < Tree->LevelCount(); ++number) {
    TTreeLevel& level = *Tree->TreeLevels[static_cast<size_t>(number)];
    // A level with none above it, or with no nodes in the one above, contributes no hit areas.
    if (!level.Up || level.Up->LevelNodesCount == 0) continue;
    for (const auto& overlay : level.Overlays) {
      auto* scale = dynamic_cast<TOverlayScale*>(overlay.get());
      if (!scale || !IsSelectionScale(level, *scale)) continue;
      for (const TOverlayIndexValue& entry : scale->FIndex.Entries()) {
        const TTreeLevel::TScaleMapping mapping = level.ScaleMapping(*scale, entry);
        // The anchor's level is dereferenced next, so an entry without an anchor must be dropped
        // here.
        if (mapping.Anchor.IsNull()) continue;
        // The hit area spans the whole node across the axis.
        TFloatRect area{entry.Box.Left, entry.Box.Top, entry.Box.Right, entry.Box.Bottom};
        const TFloatRect node = mapping.Anchor.TreeLevel->NodeRect(mapping.Anchor.Index);
        // Only the sides across the axis grow; along it the label's own extent stays. A box with
        // top 100 and bottom 115 at a node from 0 to 100 gives 0 to 115, so a label outside the
        // node remains inside its hit area.
        if (mapping.AlongX) {
          area.Top = std::min(area.Top, node.Top);
          area.Bottom = std::max(area.Bottom, node.Bottom);
        } else {
          area.Left = std::min(area.Left, node.Left);
          area.Right = std::max(area.Right, node.Right);
        }
        TJSONArray hit;
        hit.Add(static_cast<double>(area.Left))
            .Add(static_cast<double>(area.Top))
            .Add(static_cast<double>(area.Right))
            .Add(static_cast<double>(area.Bottom))
            .Add(mapping.AlongX)
            .Add(number);
        scales.AddArray(hit);
      }
    }
  }
  return scales;
}

TJSONArray TRenderViewWeb::GetOverlayOfVisLabelsJSON() {
  TProfileTiming profile("Overlays outside of node positioning", "Start", ptcDetailGetOverlayOfVisLabelsJSON,
                         DashboardItemUID());
  if (Timings().Running()) Timings().Lap("Client", "GetOverlayOfVisLabelsJSON", "start", "");
  TJSONArray result;
  if (!Tree || IsNull(FRootNode)) return result;
  TBitmap32 measuring;
  measuring.SetSize(0, 0);
  measuring.SetSize(1, 1);
  // Dependencies returns by value; the const reference extends that object's life to the end of
  // the function, so one callback serves all labels.
  const TDependencyCallback& callback = Dependencies();
  // Follows the levels to the very bottom and, unlike the depth in ViewInfoJSON, does not stop
  // where children are hidden.
  for (TTreeLevel* level = &LevelOf(FRootNode); level; level = level->Down) {
    TProfileTiming levelProfile("Processing overlay labels which send mouse hover data to clients.", "Level",
                                ptcRenderLevel, level->FUID);
    for (const TLabelOverlayRef& ref : level->LabelOverlaysForWeb(OutsideLabelFlags)) {
      TProfileTiming overlayProfile("Overlay", "Labels", ptcRenderOverlay, ref.Label->FUID);
      // Labels are asked for one overlay and one node at a time, so two overlays on 500 nodes make
      // 1000 calls. Nodes without a result add nothing.
      for (int32_t i = 0; i < level->LevelNodesCount; ++i) {
        const std::vector<TLabelResult> labels =
            level->LabelResults({ref}, Renderer, i, &measuring, OutsideLabelFlags, callback);
        if (!labels.empty()) result.AddObject(LabelsJSON(level->Node(i), labels));
      }
    }
    if (Timings().Running())
      Timings().Lap("Client", "GetOverlayOfVisLabelsJSON", "depth", std::to_string(LevelNumberOf(level)));
  }
  profile.End();
  return result;
}

// Lets convert_action_error reach the caller, where OverlayAction catches it.
std::optional<TExpressionString> TRenderViewWeb::FindActionUrlExpression(const TUID& action) const {
  if (!FMultiDataSet || action.empty()) return std::nullopt;
  return UrlExpressionOf(FMultiDataSet->GetActionByUID(action));
}

std::optional<TExpressionString> TRenderViewWeb::UrlExpressionOf(TTableItemAction* item) {
  if (!item) return std::nullopt;
  // An action fetched by its UID may not be initialised yet, and its expression is read only after
  // that is done.
  if (!item->Initialized()) item->Initialize();
  const TExpressionString* url = item->UrlExpression();
  if (url == nullptr) return std::nullopt;
  // Handed out as a copy, so the caller's expression does not depend on the action item staying
  // alive.
  return *url;
}

std::string TRenderViewWeb::OverlayActionUser(const TOverlay& overlay) const {
  return overlay.GetDisplayName() + " in view " + (DashboardItem != nullptr ? DashboardItem->Name : std::string());
}

TTableItemAction* TRenderViewWeb::OverlayAction(const TOverlay& overlay) {
  if (!FMultiDataSet || overlay.OnClickActionList.UID.empty()) return nullptr;
  try {
    return FMultiDataSet->GetActionByUID(overlay.OnClickActionList.UID);
  } catch (const convert_action_error& e) {
    const std::string warning = ActionUnavailableError(OverlayActionUser(overlay), e).what();
    // The insert tells whether the text is new to this render object. The whole text is the key,
    // so another cause for the same overlay is logged again.
    if (FUnavailableActionWarnings.insert(warning).second) Log("Warning: " + warning);
    return nullptr;
  }
}

std::optional<std::string> TRenderViewWeb::ActionUrlForNode(const TOverlay& overlay, TTreeLevel& level,
                                                             int32_t index) {
  const std::optional<TExpressionString> url = UrlExpressionOf(OverlayAction(overlay));
  if (!url) return std::nullopt;
  // An empty expression still belongs to an action that opens a web site, so the answer is an
  // empty address and not none.
  if (url->IsEmpty()) return std::string();
  std::string error;
  const TDependencyCallback& callback = Dependencies();
  std::string text = level.EvaluateNodeExpression(index, error, url->Text(), true, &callback);
  // The viewer opens the address itself: one that could run script is never handed to it.
  return error.empty() && TActionStepOpenWebsite::IsSafeAddress(text) ? text : std::string();
}

TJSONObject TRenderViewWeb::LabelsJSON(TTreeMapNodeConst node, const std::vector<TLabelResult>& labels) {
  TTreeLevel& level = LevelOf(node);
  TJSONObject object;
  for (const TLabelResult& label : labels) {
    const auto* overlay = dynamic_cast<const TOverlayLabel*>(level.Overlays[static_cast<size_t>(label.OverlayIndex)]);
    const TUID action = overlay ? overlay->OnClickActionList.UID : TUID();
    std::string text;
    std::string kind;
    if (!action.empty()) {
      kind = "action";
      // Having no address and having an empty one end up as the same empty text here; the kind,
      // set from the action itself, keeps them apart.
      text = ActionUrlForNode(*overlay, level, node.NodeIndex).value_or(std::string());
      TTableItemAction* item = OverlayAction(*overlay);
      if (item && item->HasUrlAction()) kind = "url";
    }
    // Without an address this slot carries the label's full lines, if the client needs them,
    // joined by newlines with none in front: "a" and "b" become one text of two lines.
    if (text.empty() && label.NeedsClient) {
      for (const std::string& line : label.Placement.FullLines) text += (text.empty() ? "" : "\n") + line;
    }
    const TRect& rect = label.Placement.Rect;
    TJSONArray lines;
    for (const std::string& line : label.Placement.Lines) lines.Add(line);
    // The values carry no names, so the order of these calls is the format the client reads;
    // inserting one in the middle shifts everything after it.
    TJSONArray entry;
    entry.AddArray(lines);
    entry.Add(label.Placement.FontSize);
    entry.Add(rect.Left).Add(rect.Top).Add(rect.Right).Add(rect.Bottom);
    entry.Add(text).Add(kind);
    entry.Add(LevelNumberOf(node.TreeLevel)).Add(node.NodeIndex);
    entry.AddColor(label.Placement.TextColor);
    object.AddArray(std::to_string(label.OverlayIndex), entry);
  }
  return object;
}

}  // namespace DudizezAzevoz

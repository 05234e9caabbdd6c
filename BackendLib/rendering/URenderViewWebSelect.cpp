// The web view's answers to the end user's hands: node tasks on the selection, rubber bands and clicks
// that select nodes or scale ranges, and clicks on overlays that run actions.

#include "StringConvert.h"
#include "UAssert.h"
#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "controls/UUserFilterSettings.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "rendering/URenderViewWeb.h"
#include "service/UTaskTable.h"
#include "service/UTelemetry.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"
#include "views/UOverlayScale.h"
#include "views/UTree.h"
#include "views/UView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The bits of the shift state, as the client sends them: character k of "shift" is flag k.
constexpr int32_t ssShift = 1;
constexpr int32_t ssCtrl = 2;

// A and B overlap: B starts at or before A ends and A starts before B ends, on both axes.
bool Overlaps(const TFloatRect& a, const TFloatRect& b) {
  return b.Top <= a.Bottom && b.Left <= a.Right && a.Top < b.Bottom && a.Left < b.Right;
}

TFloatRect RectOf(const TSingleRect& box) { return {box.Left, box.Top, box.Right, box.Bottom}; }

// A coordinate of the client's within what a float and the pixel arithmetic take.
float Coordinate(double value) {
  constexpr double limit = 1e9;
  return static_cast<float>(std::isnan(value) ? value : std::clamp(value, -limit, limit));
}

// The value index of the node; the records level keeps none.
TValueIndex ValueIndexOf(const TTreeLevel& level, int32_t index) {
  return index >= 0 && static_cast<uint64_t>(index) < level.NValueIndex.size()
             ? level.NValueIndex[static_cast<uint64_t>(index)]
             : NotFoundValueIndex;
}

int32_t ParseShift(const std::string& shift) {
  if (shift.size() != 3) throw lu::exception("Invalid request: shift");
  int32_t state = 0;
  for (size_t k = 0; k < 3; ++k)
    if (shift[k] == '1') state |= 1 << k;
  return state;
}

TFloatRect ParseSelection(const std::string& doSelect) {
  std::vector<std::string> parts(1);
  for (const char c : doSelect) {
    if (c == ',')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  if (parts.size() != 4) throw lu::exception("Invalid request: select");
  return {Coordinate(StrToFloat(parts[0])), Coordinate(StrToFloat(parts[1])), Coordinate(StrToFloat(parts[2])),
          Coordinate(StrToFloat(parts[3]))};
}

std::string Entry(const std::map<std::string, std::string>& map, const std::string& key) {
  const auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

bool IsTrue(const std::string& text) {
  std::string lower;
  for (const char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "1" || lower == "true";
}

void Widen(double& low, double& high, double value) {
  low = std::min(low, value);
  high = std::max(high, value);
}

// A click position of the extra information; -1 when it is missing or no number.
float ClickPosition(const std::map<std::string, std::string>& extra, const std::string& key) {
  double value = -1;
  if (!TryStrToFloat(Entry(extra, key), value, StandardFormatSettings) || !std::isfinite(value)) return -1;
  return Coordinate(value);
}

// The nodes of a level whose parent merges them all into its own parent's area lie on top of each
// other: a rectangle cannot tell them apart, the point of the click can.
bool ParentSelectsByClick(const TTreeLevel& level) {
  return level.Up != nullptr && level.Up->DivideMethod == divMergeAllNodes;
}

// The attribute the bin reads its values from: one of its own table, a global one, or one of a table
// that the bin's table joins; null for any other.
TTableItem* BinInput(const TAttributeBin& bin, TMultiDataSet* dataSet) {
  TTableItem* input = dataSet ? dataSet->GetAttributeByUIDNoCreate(bin.InputAttributeRef().UID) : nullptr;
  if (!input) return nullptr;
  const TTable* own = bin.Table();
  const TTable* other = input->Table();
  if (!other || other == own || other->IsGlobal() || (own && own->UsesTable(other))) return input;
  return nullptr;
}

// The records under a node: from its first leaf, as many as it holds; one on the records level.
std::vector<int32_t> RecordsUnder(const TTreeLevel& level, int32_t index) {
  std::vector<int32_t> records;
  const TTreeMapNodeConst first = level.FirstDescendant(index, -1);
  if (IsNull(first)) return records;
  const int32_t count = level.Down ? level.RecordCount(index) : 1;
  const TTreeLevel& leaves = *first.TreeLevel;
  for (int32_t k = 0; k < count; ++k) {
    const auto at = static_cast<uint64_t>(first.NodeIndex + k);
    if (at < leaves.NRecord.size()) records.push_back(leaves.NRecord[at].Index);
  }
  return records;
}

}  // namespace

void TRenderViewWeb::HandleNodeTask(const std::string& task) {
  TTable* table = ViewTable();
  if (!table) throw lu::exception("Object is nullptr");
  struct TTask {
    const char* Name;
    void (TRenderViewWeb::*Member)(TTable&);
  };
  static const TTask tasks[] = {
#define WEB_VIEW_TASK(name, member, parameters) {name, &TRenderViewWeb::member},
#include "rendering/URenderViewWebTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) throw lu::exception("Task unknown " + task);
  (this->*found->Member)(*table);
}

void TRenderViewWeb::TaskHide(TTable& table) { table.CopyControlSelections(true, UsesSelectionFilters()); }

void TRenderViewWeb::TaskShowOnly(TTable& table) { table.CopyControlSelections(false, UsesSelectionFilters()); }

void TRenderViewWeb::TaskShowAll(TTable& table) {
  if (IModelEditor* context = ModelEditor()) context->ClearUserFilters();
  table.FHiddenRecords.Clear();
}

void TRenderViewWeb::TaskDeselect(TTable& table) {
  // Only the user filters go: the application's clearing also empties record selections, which
  // this task keeps.
  std::vector<int32_t> kept;
  for (int32_t r = 0; r < table.FSelectedRecords.Size(); ++r)
    if (table.FSelectedRecords.IsSelected(r)) kept.push_back(r);
  if (IModelEditor* context = ModelEditor()) context->ClearUserFilters();
  for (const int32_t r : kept) table.FSelectedRecords.Select(r);
}

void TRenderViewWeb::TaskSelectAll(TTable& table) {
  if (Tree && !IsNull(FRootNode)) LevelOf(FRootNode).SelectNode(FRootNode.NodeIndex, table.FSelectedRecords);
}

TJSONObject TRenderViewWeb::HandleSelect(const std::string& doSelect, const std::string& shift,
                                         const std::string& extraInfo) {
  TTable* table = ViewTable();
  if (!table) throw lu::exception("Object is nullptr");
  const std::map<std::string, std::string> extra =
      extraInfo.empty() ? std::map<std::string, std::string>() : ParseJSONToStringMap(extraInfo);
  const int32_t state = ParseShift(shift);
  const TFloatRect selection = ParseSelection(doSelect);
  if (!UsesSelectionFilters()) return SelectRecords(selection, state);

  const TModelRoles context = ModelRolesOf(this);
  LU_ASSERT_MSG(context, "Object is nullptr");
  // With ctrl the end user starts over: the user filters go also when the depth then fails.
  if (state & ssCtrl) context.Editor->ClearUserFilters();
  if (Tree && Tree->LevelCount() > 0) Tree->TreeLevels.front()->PrepareScales();
  const bool onScale = IsTrue(Entry(extra, "OnScale"));
  const std::string depthText = Entry(extra, "depth");
  int32_t depth = -1;
  if (onScale || !depthText.empty()) {
    depth = StrToInt32(depthText);
    if (!Tree || depth < 0 || depth >= Tree->LevelCount()) throw lu::exception("Not a valid selection depth");
  }
  TTableItemControl* control = nullptr;
  if (onScale) control = SelectOnScale(*Tree->TreeLevels[static_cast<size_t>(depth)], selection);
  if (!control && !depthText.empty())
    control = SelectNodes(*Tree->TreeLevels[static_cast<size_t>(depth)], selection, extra);
  if (control && !control->HasAnySelectedValue(Dependencies())) context.Editor->AddUserFilter(*control, 1);
  for (TTable* each : context.Reader->MultiDataSet().GetTables()) each->FSelectedRecords.Clear();
  TJSONObject answer;
  if (control) answer.Add("selectionfilterid", control->UID());
  return answer;
}

std::vector<TRenderViewWeb::TCategorySpan> TRenderViewWeb::CategorySpans(TTreeLevel& level,
                                                                         const TTreeLevel::TScaleMapping& mapping) {
  std::vector<TCategorySpan> spans;
  const TTreeLevel::TScaleValueRange range = level.ScaleValueRange(mapping);
  if (!range.Children) return spans;
  const TTreeLevel& anchorLevel = *mapping.Anchor.TreeLevel;
  const auto anchor = static_cast<uint64_t>(mapping.Anchor.Index);
  // Trailing categories without a value still take room on the axis.
  const int32_t last = anchorLevel.NFirstChild[anchor] + anchorLevel.NChildCount[anchor] - 1;
  for (int32_t child = range.First; child <= last && child < range.Children->LevelNodesCount; ++child) {
    const TFloatRect rect = range.Children->NodeRect(child);
    spans.push_back({range.Children->Node(child), mapping.AlongX ? rect.Left : rect.Top,
                     mapping.AlongX ? rect.Right : rect.Bottom});
  }
  return spans;
}

TTableItemControl* TRenderViewWeb::SelectOnScale(TTreeLevel& level, const TFloatRect& selection) {
  TTableItemControl* control = nullptr;
  TTableItem* attribute = level.DivisionAttribute;
  const bool point = selection.Left == selection.Right && selection.Top == selection.Bottom;
  for (const auto& overlay : level.Overlays) {
    auto* scale = dynamic_cast<TOverlayScale*>(overlay.get());
    if (!scale) continue;
    const bool takesRanges =
        scale->IsCategoryDateAxis || level.DivideMethod == divScatterplot || level.DivideMethod == divGanttChart;
    for (const TOverlayIndexValue& entry : scale->FIndex.Entries()) {
      if (!takesRanges || !Overlaps(selection, RectOf(entry.Box))) continue;
      const TTreeLevel::TScaleMapping mapping = level.ScaleMapping(*scale, entry);
      if (mapping.Anchor.IsNull()) continue;
      double a = mapping.AlongX ? selection.Left : selection.Top;
      double b = mapping.AlongX ? selection.Right : selection.Bottom;
      const double values = mapping.VLast - mapping.VFirst;
      const double pixels = mapping.P0 - mapping.P1;
      // A scale of one value (its two ends equal) maps no pixel to a value: it gives no range.
      if (!scale->IsCategoryDateAxis && (values == 0 || pixels == 0 || !std::isfinite(values / pixels))) continue;
      // A line across the axis, without length along it, names no range (a decision taken for the product:
      // the category under such a line is selected as a value); a click names the point under it.
      if (a == b && !point) continue;
      // A drag from right to left names the same stretch of the axis: its ends are put in order before they
      // are kept to the axis, or the clamps would hold the wrong ends and the direction change the range.
      if (a > b) std::swap(a, b);
      double low = std::numeric_limits<double>::infinity();
      double high = -low;
      bool found = false;
      bool binBounds = false;
      if (scale->IsCategoryDateAxis) {
        // Categories take equal room whatever time they span (months of 28 to 31 days): a linear map of
        // pixels to dates would give a click near a category's edge its neighbour. The range is that of
        // the categories under the rectangle, whose rest categories add the values of their records.
        for (const TCategorySpan& category : CategorySpans(level, mapping)) {
          const TTableItem* categories = category.Node.TreeLevel->DivisionAttribute;
          if (!categories || !(a <= category.High && category.Low < b)) continue;
          const TValueIndex value = ValueIndexOf(*category.Node.TreeLevel, category.Node.NodeIndex);
          if (value >= 0 || categories->IsRestValue(value))
            ExtendRangeWithNode(low, high, category.Node, binBounds, found);
        }
      } else {
        a = std::max(a, std::min(mapping.P0, mapping.P1) - 1);
        b = std::min(b, std::max(mapping.P0, mapping.P1) + 1);
        low = mapping.VFirst + (a - mapping.P1) * values / pixels;
        high = mapping.VFirst + (b - mapping.P1) * values / pixels;
        if (low > high) std::swap(low, high);
        found = true;
        if (attribute)
          for (int32_t i = 0; i < level.LevelNodesCount; ++i)
            if (attribute->IsRestValue(ValueIndexOf(level, i)) && Overlaps(level.NodeRect(i), selection))
              ExtendRangeWithNode(low, high, level.Node(i), binBounds, found);
      }
      if (!attribute || !found) continue;
      NormalizeScaleRange(low, high, attribute);
      if (high - low > 0) control = CreateScaleRangeFilter(attribute, low, high);
    }
  }
  return control;
}

TTableItemControl* TRenderViewWeb::SelectNodes(TTreeLevel& level, const TFloatRect& selection,
                                               const std::map<std::string, std::string>& extra) {
  TTableItem* attribute = level.DivisionAttribute;
  if (!attribute) return nullptr;
  std::map<TValueIndex, TTreeMapNodeConst> mapped;
  const float clickX = ClickPosition(extra, "clickposX");
  const float clickY = ClickPosition(extra, "clickposY");
  // Without a click position the rectangle decides, as on other levels: the product's built-in checks
  // click line graphs without one, and with no fallback such a click would select nothing.
  if (ParentSelectsByClick(level) && clickX >= 0 && clickY >= 0) {
    // The nodes share their parent's area: only the point of the click tells which one was meant.
    if (!IsNull(FRootNode)) {
      const TTreeMapNode hit = LevelOf(FRootNode).NodeAtPoint(FRootNode.NodeIndex, clickX, clickY).Node;
      TTreeMapNodeConst at{hit.Index, hit.TreeLevel};
      while (!IsNull(at) && at.TreeLevel != &level) at = at.TreeLevel->ParentNode(at.NodeIndex);
      if (!IsNull(at)) mapped.emplace(ValueIndexOf(level, at.NodeIndex), at);
    }
  } else {
    for (int32_t i = 0; i < level.LevelNodesCount; ++i)
      if (Overlaps(level.NodeRect(i), selection)) mapped.emplace(ValueIndexOf(level, i), level.Node(i));
  }
  if (attribute->TempAttributeFor == taBarBinning) {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool binBounds = false;
    bool found = false;
    for (const auto& [value, node] : mapped) ExtendRangeWithNode(low, high, node, binBounds, found);
    if (!found) return nullptr;
    NormalizeScaleRange(low, high, attribute);
    return CreateScaleRangeFilter(attribute, low, high);
  }
  IModelEditor* context = ModelEditor();
  TUserFilterSettings settings(TTableItemRef{{attribute->UID(), ""}}, ufSelection);
  settings.AcceptedControlKinds = 2;
  const TDependencyCallback& callback = Dependencies();
  TTableItemControl* control =
      context->AddUserFilterControl(settings, 0, DashboardItem ? DashboardItem->GetDashboard() : nullptr, callback);
  LU_ASSERT_MSG(control, "Object is nullptr");
  std::set<std::string> texts;
  const bool hadSelection = control->HasAnySelectedValue(callback);
  bool allSelected = hadSelection;
  TTableItemSelectedValueIndexes* selected = control->GetSelectedValueIndexes(callback);
  for (const auto& [value, node] : mapped) {
    if (attribute->IsRestValue(value)) {
      CollectNodeValueTexts(node, texts, *control, *attribute);
      continue;
    }
    texts.insert(control->ValueIndexToString(value, callback));
    allSelected = allSelected && selected && selected->IsValueIndexSelected(value);
  }
  // A click on values that are all selected already deselects them.
  if (allSelected) {
    control->DeselectValues(texts);
  } else {
    for (const std::string& text : texts) control->SetSelectedValue(text);
  }
  return control;
}

TJSONObject TRenderViewWeb::SelectRecords(const TFloatRect& selection, int32_t state) {
  TTable* table = ViewTable();
  TRecordSelection& records = table->FSelectedRecords;
  if (state == 0) {
    records.Clear();
    if (IModelEditor* context = ModelEditor()) context->ClearUserFilters();
  }
  if (Tree && !IsNull(FRootNode)) {
    TTreeLevel& root = LevelOf(FRootNode);
    const bool point = selection.Left == selection.Right && selection.Top == selection.Bottom;
    if (point && (state & ssCtrl)) {
      const TNodeHit hit = root.NodeAtPoint(FRootNode.NodeIndex, selection.Left, selection.Top);
      if (!hit.Node.IsNull()) hit.Node.TreeLevel->ToggleNodeSelection(hit.Node.Index, records, state);
    } else {
      root.UpdateSelectionCounts(records.Bits());
      root.SelectNodesInRect(FRootNode.NodeIndex, selection, records, state);
    }
  }
  return TJSONObject();
}

void TRenderViewWeb::NormalizeScaleRange(double& low, double& high, TTableItem* attribute) const {
  if (low > high) std::swap(low, high);
  TTableItem* resolved = attribute ? attribute->ResolveForTable(0, nullptr) : nullptr;
  if (!resolved) return;
  if (auto* map = dynamic_cast<TAttributeMap*>(resolved)) {
    TClusterEngine& engine = map->ClusterEngine();
    const TTableItem* input = engine.MapAttribute();
    // low and high are numbers of the input: the clusters that hold them are found by number.
    if (const TCluster* first = engine.FindClusterForNumber(low)) low = first->UpperBound(input);
    if (const TCluster* last = engine.FindClusterForNumber(high)) high = last->LowerBound(input);
    return;
  }
  const int32_t count = resolved->UniqueValueCount();
  if (count == 0) return;
  auto* bin = dynamic_cast<TAttributeBin*>(resolved);
  const TValueIndex i = resolved->DoubleToValueIndex(low, 1);
  // The open bin below the first has no start of its own: the range starts where it was asked to.
  const bool openBelow = bin && bin->RestMinInUse && i == 0;
  if (i >= 0 && i < count && !openBelow) low = resolved->NumericValue(i);
  TValueIndex j = resolved->DoubleToValueIndex(high, 2);
  if (j < 0 || j >= count) return;
  if (resolved->NumericValue(j) == high && j + 1 < count) ++j;
  const double v = resolved->NumericValue(j);
  if (v > high) {
    high = v;
  } else if (bin) {
    // The last bin ends one bin size after its start, in the calendar for dates.
    high = std::max(high, BinShift(v, bin->CalculatedBinning, bin->BinSize()));
  } else if (j > 0) {
    high = std::max(high, v + (v - resolved->NumericValue(j - 1)));
  }
}

void TRenderViewWeb::ExtendRangeWithNode(double& low, double& high, TTreeMapNodeConst node, bool& binBounds,
                                         bool& found) const {
  const TTreeLevel& level = *node.TreeLevel;
  TTableItem* attribute = level.DivisionAttribute;
  LU_ASSERT_REPORT(attribute != nullptr, "t", __LINE__, "Object is nullptr");
  const TValueIndex v = ValueIndexOf(level, node.NodeIndex);
  if (!attribute->IsRestValue(v)) {
    if (v >= 0) {
      found = true;
      Widen(low, high, attribute->NumericValue(v));
    }
    return;
  }
  TTableItem* values = attribute;
  auto* bin = dynamic_cast<TAttributeBin*>(attribute);
  // A rest bin covers values of the binned attribute, which only that attribute's records know.
  if (TTableItem* input = bin ? BinInput(*bin, FMultiDataSet) : nullptr) {
    if (bin->RestMinInUse && v == 0) {
      high = std::max(high, attribute->NumericValue(v));
      low = std::min(low, input->MinValue());
    } else {
      binBounds = true;
      // Where the bin before it ends, the rest bin starts.
      const TValueIndex before = node.NodeIndex > 0 ? ValueIndexOf(level, node.NodeIndex - 1) : NotFoundValueIndex;
      if (before >= 0 && !attribute->IsRestValue(before))
        low = std::min(low, BinShift(attribute->NumericValue(before), bin->CalculatedBinning, bin->BinSize()));
      high = std::max(high, input->MaxValue());
    }
    found = true;
    values = input;
  }
  for (const int32_t record : RecordsUnder(level, node.NodeIndex)) {
    const TValueIndex index = values->ValueIndexOfRecord(record);
    if (index >= 0) {
      found = true;
      Widen(low, high, values->NumericValue(index));
    }
  }
}

TTableItemControl* TRenderViewWeb::CreateScaleRangeFilter(TTableItem* attribute, double low, double high) {
  IModelEditor* context = ModelEditor();
  LU_ASSERT_MSG(context && attribute, "Object is nullptr");
  // A map selects on the values it maps.
  if (auto* map = dynamic_cast<TAttributeMap*>(attribute->ResolveForTable(0, nullptr)))
    if (TTableItem* input = map->ClusterEngine().MapAttribute()) attribute = input;
  const TValueIndex i = attribute->DoubleToValueIndex(low, 1);
  TValueIndex j = attribute->DoubleToValueIndex(high, 1);
  const bool openEnd = high > attribute->MaxValue() && !attribute->IsRestValue(j);
  // High is the first value after the range, which a range of other numbers leaves out; a range of
  // whole numbers includes its end, so ending at high it would also select the records of a value the
  // rectangle did not reach (a plainly wrong result): it ends at the last value inside.
  if (attribute->DataType() == adtInteger && !dynamic_cast<TAttributeBin*>(attribute) && j > i &&
      j < attribute->UniqueValueCount() && attribute->NumericValue(j) == high)
    --j;
  return context->CreateSelectionFilter(DashboardItem, attribute, {i, j}, Dependencies(), openEnd, true);
}

void TRenderViewWeb::CollectNodeValueTexts(TTreeMapNodeConst node, std::set<std::string>& texts,
                                           const TTableItemControl& control, const TTableItem& attribute) const {
  for (const int32_t record : RecordsUnder(*node.TreeLevel, node.NodeIndex))
    texts.insert(control.ValueIndexToString(attribute.ValueIndexOfRecord(record), Dependencies()));
}

TJSONObject TRenderViewWeb::HandleClick(TCore* core, float x, float y, int32_t level, int32_t node,
                                        TTelemetry* telemetry) {
  // The window around the click, in pixels the chart can have.
  const auto pixel = [](float at) {
    return std::isnan(at) ? 0 : static_cast<int32_t>(std::clamp(at, -1e8f, 1e8f));
  };
  Renderer.Left = std::max(pixel(x) - ViewportWidth, 0);
  Renderer.Top = std::max(pixel(y) - ViewportHeight, 0);
  Renderer.Right = pixel(x) + ViewportWidth;
  Renderer.Bottom = pixel(y) + ViewportHeight;
  if (!Tree || IsNull(FRootNode)) return TJSONObject();
  TTreeLevel& root = LevelOf(FRootNode);
  root.CalculateVisibleNodes(Renderer.Left, Renderer.Top, Renderer.Right, Renderer.Bottom);
  TTreeMapNode start{&root, FRootNode.NodeIndex};
  if (level >= 0 && level < Tree->LevelCount()) {
    TTreeLevel& at = *Tree->TreeLevels[static_cast<size_t>(level)];
    if (node >= 0 && node < at.LevelNodesCount) start = TTreeMapNode{&at, node};
  }
  TTreeMapNode clicked = start.TreeLevel->NodeAtPoint(start.Index, x, y).Node;
  if (clicked.IsNull()) clicked = start;
  if (const TTreeMapNode leaf = clicked.TreeLevel->FindFirstDescendant(clicked.Index, -1); !leaf.IsNull())
    clicked = leaf;
  const TDependencyCallback& callback = Dependencies();
  const TOverlayHit hit = clicked.TreeLevel->FindOverlayAt(true, Renderer, clicked.Index, TopLayer.get(), x, y, true,
                                                           1, callback, 0xFFFFFFFFu);
  const TModelRoles context = ModelRolesOf(this);
  if (hit.ActionUID.empty() || !context || !SelectionFilterControls().empty()) return TJSONObject();
  // An action that the view's table cannot carry over is refused with the clicked overlay and the cause.
  const std::string user = hit.Overlay != nullptr ? OverlayActionUser(*hit.Overlay) : std::string();
  TTableItemAction* action = context.Reader->MultiDataSet().GetActionByUIDFor(hit.ActionUID, user);
  if (!action) {
    Log("Warning: Action not found.");
    return TJSONObject();
  }
  TActionAndScope scope;
  scope.Action = action;
  scope.Element = DashboardItem;
  scope.Level = hit.Node.IsNull() ? clicked.TreeLevel : hit.Node.TreeLevel;
  scope.NodeIndex = hit.Node.IsNull() ? clicked.Index : hit.Node.Index;
  if (telemetry) {
    // Named by the reference: a join item's action runs as a copy under a temporary UID.
    const std::string item = DashboardItem != nullptr ? DashboardItem->UID().ToString() : std::string();
    telemetry->ActionClick(
        TTelemetryAttribute{action->Name(), action->DisplayName(), hit.ActionUID.ToString()},
        DashboardItem != nullptr ? NavInfoOf(*context.Reader).GetDashboardItemPath(DashboardItem->UID(), " - ", false)
                                 : std::string(),
        item);
  }
  context.Editor->ExecuteAction(hit.ActionUID, scope, hit.Overlay);
  action = context.Reader->MultiDataSet().GetActionByUIDFor(hit.ActionUID, user);
  TJSONObject answer;
  if (action && action->HasUrlAction()) {
    const std::string url = action->GetWebsiteUrl(scope, [](const TApplicationIssue& issue) {
      LU_ASSERT_REPORT(issue.Type == pmGenericWarning, "issue.Type == pmGenericWarning", __LINE__, "");
      Log("Warning: " + issue.Message);
    });
    if (core) {
      TJSONObject entry;
      entry.Add("category", "Exports");
      entry.Add("task", "Open website");
      entry.Add("url", url);
      core->WriteAuditLogEntry(entry);
    }
    answer.Add("ActionOpenWebsite", url);
  }
  return answer;
}

}  // namespace DudizezAzevoz

// The web view's answers to the end user's hands: node tasks on the selection, rubber bands and clicks
// that select nodes or scale ranges, and clicks on overlays that run actions.

#include "StringConvert.h"
#include "UAssert.h"
#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeBin.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "controls/UUserFilterSettings.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItemView.h"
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
  if (IModelEditor* context = Context().Editor) context->ClearUserFilters();
  table.FHiddenRecords.Clear();
}

void TRenderViewWeb::TaskDeselect(TTable& table) {
  // Only the user filters go: the application's clearing also empties record selections, which
  // this task keeps.
  std::vector<int32_t> kept;
  for (int32_t r = 0; r < table.FSelectedRecords.Size(); ++r)
    if (table.FSelectedRecords.IsSelected(r)) kept.push_back(r);
  if (IModelEditor* context = Context().Editor) context->ClearUserFilters();
  for (const int32_t r : kept) table.FSelectedRecords.Select(r);
}

void TRenderViewWeb::TaskSelectAll(TTable& table) {
  if (Tree && !IsNull(RootNode)) LevelOf(RootNode).SelectNode(RootNode.NodeIndex, table.FSelectedRecords);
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

  const bool onScale = IsTrue(Entry(extra, "OnScale"));
  const std::string depthText = Entry(extra, "depth");
  // The depth is checked before anything changes, so that a bad one leaves the selection as it was.
  int32_t depth = -1;
  if (onScale || !depthText.empty()) {
    depth = StrToInt32(depthText);
    if (!Tree || depth < 0 || depth >= Tree->LevelCount()) throw lu::exception("Not a valid selection depth");
  }
  TModelRoles context = Context();
  LU_ASSERT_MSG(context, "Object is nullptr");
  if (state & ssCtrl) context.Editor->ClearUserFilters();
  if (Tree && Tree->LevelCount() > 0) Tree->TreeLevels.front()->PrepareScales();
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

TTableItemControl* TRenderViewWeb::SelectOnScale(TTreeLevel& level, const TFloatRect& selection) {
  TTableItemControl* control = nullptr;
  TTableItem* attribute = level.DivisionAttribute;
  for (const auto& overlay : level.Overlays) {
    auto* scale = dynamic_cast<TOverlayScale*>(overlay.get());
    if (!scale) continue;
    for (const TOverlayIndexValue& entry : scale->FIndex.Entries()) {
      if (!Overlaps(selection, RectOf(entry.Box))) continue;
      const TTreeLevel::TScaleMapping mapping = level.ScaleMapping(*scale, entry);
      if (mapping.Anchor.IsNull()) continue;
      // A scale of one value (its two ends equal) maps no pixel to a value: it gives no range.
      const double values = mapping.VLast - mapping.VFirst;
      const double pixels = mapping.P0 - mapping.P1;
      if (values == 0 || pixels == 0 || !std::isfinite(values / pixels)) continue;
      // A date axis runs on to the end of its last category, past the start that carries its value.
      const double lowEnd = std::min(mapping.P0, mapping.P1);
      const double highEnd =
          std::max(mapping.P0, scale->IsCategoryDateAxis ? std::max(mapping.P1, mapping.P2) : mapping.P1);
      double a = mapping.AlongX ? selection.Left : selection.Top;
      double b = mapping.AlongX ? selection.Right : selection.Bottom;
      a = std::max(a, lowEnd - 1);
      b = std::min(b, highEnd + 1);
      // A rectangle of no extent along the axis names a point, not a range: the nodes there answer it.
      if (a == b) continue;
      // A date axis's values grow from its origin pixel in the order of its categories, whichever end
      // the mapping names first.
      const auto valueAt = [&](double pixel) {
        if (scale->IsCategoryDateAxis) return (pixel - mapping.Origin) * std::abs(values / pixels);
        return mapping.VFirst + (pixel - mapping.P1) * values / pixels;
      };
      double low = valueAt(a);
      double high = valueAt(b);
      if (low > high) std::swap(low, high);
      if (!attribute) continue;
      bool binBounds = false;
      bool found = false;
      for (int32_t i = 0; i < level.LevelNodesCount; ++i)
        if (attribute->IsRestValue(ValueIndexOf(level, i)) &&
            Overlaps(level.NodeRect(i), selection))
          ExtendRangeWithNode(low, high, level.Node(i), binBounds, found);
      if (scale->IsCategoryDateAxis || level.DivideMethod == divScatterplot || level.DivideMethod == divGanttChart) {
        NormalizeScaleRange(low, high, attribute);
        if (high - low > 0) control = CreateScaleRangeFilter(attribute, low, high);
      }
    }
  }
  return control;
}

TTableItemControl* TRenderViewWeb::SelectNodes(TTreeLevel& level, const TFloatRect& selection,
                                               const std::map<std::string, std::string>&) {
  TTableItem* attribute = level.DivisionAttribute;
  if (!attribute) return nullptr;
  // The level tree keeps no flag for levels that select by click: every level selects what the
  // rectangle meets.
  std::map<TValueIndex, TTreeMapNodeConst> mapped;
  for (int32_t i = 0; i < level.LevelNodesCount; ++i)
    if (Overlaps(level.NodeRect(i), selection)) mapped.emplace(ValueIndexOf(level, i), level.Node(i));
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
  IModelEditor* context = Context().Editor;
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
    if (IModelEditor* context = Context().Editor) context->ClearUserFilters();
  }
  if (Tree && !IsNull(RootNode)) {
    TTreeLevel& root = LevelOf(RootNode);
    const bool point = selection.Left == selection.Right && selection.Top == selection.Bottom;
    if (point && (state & ssCtrl)) {
      const TNodeHit hit = root.NodeAtPoint(RootNode.NodeIndex, selection.Left, selection.Top);
      if (!hit.Node.IsNull()) hit.Node.TreeLevel->ToggleNodeSelection(hit.Node.Index, records, state);
    } else {
      root.UpdateSelectionCounts(records.Bits());
      root.SelectNodesInRect(RootNode.NodeIndex, selection, records, state);
    }
  }
  return TJSONObject();
}

void TRenderViewWeb::NormalizeScaleRange(double& low, double& high, TTableItem* attribute) const {
  if (low > high) std::swap(low, high);
  TTableItem* resolved = attribute ? attribute->ResolveForTable(0, nullptr) : nullptr;
  if (!resolved || resolved->UniqueValueCount() == 0) return;
  const int32_t count = resolved->UniqueValueCount();
  const TValueIndex i = resolved->DoubleToValueIndex(low, 1);
  if (i >= 0 && i < count) low = resolved->NumericValue(i);
  TValueIndex j = resolved->DoubleToValueIndex(high, 2);
  if (j < 0 || j >= count) return;
  if (resolved->NumericValue(j) == high && j + 1 < count) ++j;
  const double v = resolved->NumericValue(j);
  if (v > high) {
    high = v;
  } else if (j > 0) {
    high = std::max(high, v + (v - resolved->NumericValue(j - 1)));
  }
}

void TRenderViewWeb::ExtendRangeWithNode(double& low, double& high, TTreeMapNodeConst node, bool& binBounds,
                                         bool& found) const {
  const TTreeLevel& level = *node.TreeLevel;
  TTableItem* attribute = level.DivisionAttribute;
  LU_ASSERT_MSG(attribute, "Object is nullptr");
  const TValueIndex v = ValueIndexOf(level, node.NodeIndex);
  if (!attribute->IsRestValue(v)) {
    if (v >= 0) {
      found = true;
      Widen(low, high, attribute->NumericValue(v));
    }
    return;
  }
  TTableItem* values = attribute;
  if (auto* bin = dynamic_cast<TAttributeBin*>(attribute)) {
    // A rest bin covers values of the binned attribute, which only that attribute's records know.
    TTableItem* input = FMultiDataSet ? FMultiDataSet->GetAttributeByUIDNoCreate(bin->InputAttributeRef().UID) : nullptr;
    if (input) {
      binBounds = true;
      found = true;
      Widen(low, high, input->MaxValue());
      values = input;
    }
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
  IModelEditor* context = Context().Editor;
  LU_ASSERT_MSG(context && attribute, "Object is nullptr");
  const TValueIndex i = attribute->DoubleToValueIndex(low, 1);
  const TValueIndex j = attribute->DoubleToValueIndex(high, 1);
  const bool openEnd = high > attribute->MaxValue() && !attribute->IsRestValue(j);
  return context->CreateSelectionFilter(DashboardItem, attribute, {i, j}, Dependencies(), openEnd,
                                        true);
}

void TRenderViewWeb::CollectNodeValueTexts(TTreeMapNodeConst node, std::set<std::string>& texts,
                                           const TTableItemControl& control, const TTableItem& attribute) const {
  for (const int32_t record : RecordsUnder(*node.TreeLevel, node.NodeIndex))
    texts.insert(control.ValueIndexToString(attribute.ValueIndexOfRecord(record), Dependencies()));
}

TJSONObject TRenderViewWeb::HandleClick(TCore* core, float x, float y, int32_t level, int32_t node) {
  // The window around the click, in pixels the chart can have.
  const auto pixel = [](float at) {
    return std::isnan(at) ? 0 : static_cast<int32_t>(std::clamp(at, -1e8f, 1e8f));
  };
  Renderer.Left = std::max(pixel(x) - ViewportWidth, 0);
  Renderer.Top = std::max(pixel(y) - ViewportHeight, 0);
  Renderer.Right = pixel(x) + ViewportWidth;
  Renderer.Bottom = pixel(y) + ViewportHeight;
  if (!Tree || IsNull(RootNode)) return TJSONObject();
  TTreeLevel& root = LevelOf(RootNode);
  root.CalculateVisibleNodes(Renderer.Left, Renderer.Top, Renderer.Right, Renderer.Bottom);
  TTreeMapNode start{&root, RootNode.NodeIndex};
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
  TModelRoles context = Context();
  if (hit.ActionUID.empty() || !context || !SelectionFilterControls().empty()) return TJSONObject();
  TTableItemAction* action = context.Reader->MultiDataSet().GetActionByUID(hit.ActionUID);
  if (!action) {
    Log("Warning: Action not found.");
    return TJSONObject();
  }
  TActionAndScope scope;
  scope.Action = action;
  scope.Element = DashboardItem;
  scope.Level = hit.Node.IsNull() ? clicked.TreeLevel : hit.Node.TreeLevel;
  scope.NodeIndex = hit.Node.IsNull() ? clicked.Index : hit.Node.Index;
  context.Editor->ExecuteAction(hit.ActionUID, scope, hit.Overlay);
  action = context.Reader->MultiDataSet().GetActionByUID(hit.ActionUID);
  TJSONObject answer;
  if (action && action->HasUrlAction()) {
    const std::string url = action->GetUrl(scope);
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

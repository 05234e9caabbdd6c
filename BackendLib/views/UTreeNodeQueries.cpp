// The node queries of a tree level: a node's records, its first descendant on a deeper level, record
// counts, the value of a node aggregated over its records or computed by an expression, the colours
// of a node and whether the selection controls select it.

#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "lu/on_leave.h"
#include "model/UDashboardItemBackground.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "model/UKivContext.h"
#include "model/UMapMarkers.h"
#include "model/UValueSelection.h"
#include "model/UValueLookups.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlayLines.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Child texts are written as the user sees them: in the application's formats, the standard ones without
// an application.
const TFormatSettings& ApplicationFormats(const TTable* table) {
  const IModelSettings* settings = table != nullptr ? table->ModelSettings() : nullptr;
  return settings != nullptr ? settings->ApplicationDisplaySettings().Format : StandardFormatSettings;
}

int32_t At(const TMemoryMappedFileArray<int32_t>& array, int32_t index) {
  return array[static_cast<uint64_t>(index)];
}

// The attribute's value nearest to the number, found through the number's text.
TValueIndex ValueIndexOfNumber(const TTableItem* attribute, double x) { return attribute->DoubleToValueIndex(x, 0); }

// The first node under the node at the depth, or on the records level when no level has that depth;
// {nullptr, -1} when every child lacks one. Only Down links are followed, so a const level searches
// the same way as a writable one.
template <class Level>
std::pair<Level*, int32_t> SearchFirstDescendant(Level* level, int32_t index, int32_t depth) {
  if (depth == level->Depth || level->Down == nullptr) return {level, index};
  if (!Covers(level->NChildCount, index) || !Covers(level->NFirstChild, index)) return {nullptr, -1};
  const int32_t first = At(level->NFirstChild, index);
  for (int32_t child = first; child < first + At(level->NChildCount, index); ++child) {
    const auto found = SearchFirstDescendant<Level>(level->Down, child, depth);
    if (found.first != nullptr) return found;
  }
  return {nullptr, -1};
}

void Evaluate(TKiv& expression, TTreeMapNodeConst node, const TDependencyCallback* callback) {
  expression.EvaluateAtNode(node, false, callback != nullptr ? callback : &NoDependencyTracking,
                            TKivEvalFWFlags{ffLoopReset});
}

// The next evaluation of the expression starts clean, also when reading its result throws.
auto ReleasingResult(TKiv* expression) {
  return lu::on_leave([expression] {
    if (expression->FEvalOut) expression->FEvalOut->Clear();
    expression->ResetEvalFlags(true);
  });
}

// An expression at a node sees what a label on that node sees: the records, the tree around the node
// and its size.
const TKivAvailableScopesSet NodeScopes{ssAllRecords, ssTreePartial, ssTreeComplete,
                                        ssScope, ssViewExpressions, ssSize};

// An expression text compiled for the records of a level's table, with the tables it names.
struct TCompiledAtLevel {
  std::vector<TTable*> Tables;
  std::unique_ptr<TKiv> Kiv;

  // In a tree the expression sees the tree's dashboard item, whose filters and period it may name,
  // and the application's formats.
  TCompiledAtLevel(const std::string& text, TTreeLevel& level) {
    const TExpressionString expression(TExpressionStringSettings(eslBoth, ertAny, NodeScopes, genNoHTML), text);
    if (level.Tree != nullptr && !level.Tree->TreeLevels.empty()) {
      Kiv = level.Tree->CompileExpression(expression, false);
      return;
    }
    TTable* table = level.Table;
    if (table != nullptr) Tables.push_back(table);
    Kiv = std::make_unique<TKiv>(expression, TDashboardItemOrSettings(), &ApplicationFormats(table),
                                 table != nullptr ? table->MultiDataSet : nullptr, &Tables, nullptr, TExprOptions(),
                                 DefaultLoadSave());
  }
};

const TDependencyCallback& Dependencies(const TDependencyCallback* callback) {
  return callback != nullptr ? *callback : NoDependencyTracking;
}

// The item that colours a node by an expression: the given one, else the view's colour attribute,
// else the level's own.
TTableItem* ExpressionColorItem(const TTreeLevel& level, TTableItem* given) {
  if (given != nullptr) return given;
  TTableItem* colorAttribute = level.ViewSettings != nullptr ? level.ViewSettings->ColorAttributeItem : nullptr;
  return colorAttribute != nullptr ? colorAttribute : level.DivisionAttribute;
}

IValueColors* ColorsOf(TTableItem* item, const TDependencyCallback* callback) {
  return item != nullptr ? item->ValueColors(Dependencies(callback)) : nullptr;
}

TColor ExpressionNodeColor(TTreeLevel& level, int32_t index, TTableItem* given, TKiv* expression,
                           const TDependencyCallback* callback) {
  TTableItem* item = ExpressionColorItem(level, given);
  return level.NodeColor(index, item, ColorsOf(item, callback), acExpression, expression, callback);
}

// The line colour with the reference already resolved to c: its alpha and the low 24 bits of the
// colour found. A node without records takes its own category's colour, else its parent's line colour.
TColor LineColorAt(TTreeLevel& level, int32_t index, TLineColoringMethod method, TTableItem* attribute, uint32_t c,
                   TKiv* expression, const TOverlay* overlay, const TDependencyCallback* callback) {
  const auto withAlphaOfC = [c](TColor found) {
    return static_cast<TColor>((c & 0xFF000000u) | (static_cast<uint32_t>(found) & 0x00FFFFFFu));
  };
  TTableItem* item = nullptr;
  switch (method.ToInt()) {
    case lcAuto: {
      // A norm line stacked more than one level up takes this level's categories.
      const auto* normLine = dynamic_cast<const TOverlayNormLine*>(overlay);
      if (normLine != nullptr && normLine->LevelsUp > 1) {
        item = level.DivisionAttribute;
        break;
      }
      for (const TTreeLevel* at = &level; at != nullptr && item == nullptr; at = at->Up) item = at->DivisionAttribute;
      break;
    }
    case lcAttribute:
      item = attribute;
      break;
    case lcExpression:
      return withAlphaOfC(ExpressionNodeColor(level, index, attribute, expression, callback));
    default:
      break;
  }
  if (item == nullptr) return static_cast<TColor>(c);

  const TTreeMapNode first = level.FindFirstDescendant(index, -1);
  if (first.IsNull()) {
    if (item == level.DivisionAttribute) {
      const TValueIndex v = Covers(level.NValueIndex, index) ? level.NValueIndex[static_cast<uint64_t>(index)]
                                                             : UnknownValueIndex;
      return withAlphaOfC(static_cast<TColor>(ColorsOf(item, callback)->ValueColor(v)));
    }
    const TTreeMapNodeConst parent = level.ParentNode(index);
    if (parent.TreeLevel == nullptr) return -1;
    return LineColorAt(*level.Up, parent.NodeIndex, method, attribute, c, nullptr, overlay, callback);
  }
  const int32_t record = Covers(first.TreeLevel->NRecord, first.Index)
                             ? first.TreeLevel->NRecord[static_cast<uint64_t>(first.Index)].Index
                             : -1;
  // An empty records node stands for no record, whose value is the empty one.
  const TValueIndex v = record >= 0 ? item->ValueIndexOfRecord(record) : EmptyValueIndex;
  return withAlphaOfC(static_cast<TColor>(ColorsOf(item, callback)->ValueColor(v)));
}

// Whether the control's selected values hold the node's value of its level's category.
bool SelectsCategoryValue(const TTreeLevel& level, int32_t index, const IValueSelection& control) {
  if (level.Down == nullptr || level.DivisionAttribute == nullptr || !control.HasActiveSelection()) return false;
  if (!Covers(level.NValueIndex, index)) return false;
  const TValueIndex v = level.NValueIndex[static_cast<uint64_t>(index)];
  // No control can select what top-X binning cut off.
  return v != RestValueIndex && control.FindFilterAttribute() == level.DivisionAttribute &&
         control.IsValueIndexSelected(v);
}

// The item behind binnings and switches, so that a bin of a date and the date count as one source.
const TTableItem* SourceOf(TTableItem& item) {
  const TTableItem* resolved = item.ResolveForTable(boResolveSwitchAttributes | boResolveBinning, nullptr);
  return resolved != nullptr ? resolved : &item;
}

// A run of numbers from Begin to End, End itself held only when IncludesEnd.
struct TNumberRun {
  double Begin = 0;
  double End = 0;
  bool IncludesEnd = false;
  bool Holds(double x) const { return Begin <= x && (IncludesEnd ? x <= End : x < End); }
};

// The run a period filter or a range selector selects: a period up to the end of its last day unless
// its end has a time of day. None for the controls that select values one by one.
std::optional<TNumberRun> SelectedNumbers(const TTreeLevel& level, const IValueSelection& control,
                                          const TDependencyCallback& callback) {
  const auto* held = dynamic_cast<const TTableItem*>(&control);
  IModelReader* application = level.Table != nullptr ? level.Table->ModelReader() : nullptr;
  if (held == nullptr || application == nullptr) return std::nullopt;
  TTableItem& item = const_cast<TTableItem&>(*held);
  IKivContext& controls = application->KivContext();
  switch (controls.ControlKind(item)) {
    case TKivControlKind::Period: {
      const TKivPeriodSelection period = controls.PeriodSelection(item, callback);
      return TNumberRun{period.CurrentBegin, period.CurrentEnd + (period.EndExclusive ? 0.0 : 1.0), false};
    }
    case TKivControlKind::Range: {
      const TKivRangeSelection range = controls.RangeSelection(item, callback);
      return TNumberRun{range.Minimum, range.Maximum, range.IncludeEnd};
    }
    default:
      return std::nullopt;
  }
}

// For a control that selects a run of numbers over the source of the level's category: whether the
// run holds the number just above the node's category number. None when no such test applies.
std::optional<bool> SelectsCategoryNumber(const TTreeLevel& level, int32_t index, const IValueSelection& control,
                                          const TDependencyCallback& callback) {
  if (level.Down == nullptr || level.DivisionAttribute == nullptr || !control.HasActiveSelection()) return std::nullopt;
  TTableItem* filterAttribute = control.FindFilterAttribute();
  if (filterAttribute == nullptr || SourceOf(*filterAttribute) != SourceOf(*level.DivisionAttribute))
    return std::nullopt;
  const std::optional<TNumberRun> run = SelectedNumbers(level, control, callback);
  if (!run) return std::nullopt;
  const TValueIndex v = Covers(level.NValueIndex, index) ? level.NValueIndex[static_cast<uint64_t>(index)] : -1;
  if (v < 0) return false;
  const double x =
      std::nextafter(level.DivisionAttribute->NumericValue(v), std::numeric_limits<double>::infinity());
  return run->Holds(x);
}

// A control selects a node through the category value of the node or of its nearest ancestor that
// decides: a selected value selects it, and a period or range control over the category decides.
bool SelectsNode(const TTreeLevel& level, int32_t index, const IValueSelection& control,
                 const TDependencyCallback& callback) {
  for (TTreeMapNodeConst node = level.Node(index); node.TreeLevel != nullptr;
       node = node.TreeLevel->ParentNode(node.NodeIndex)) {
    if (SelectsCategoryValue(*node.TreeLevel, node.NodeIndex, control)) return true;
    if (const std::optional<bool> decided = SelectsCategoryNumber(*node.TreeLevel, node.NodeIndex, control, callback))
      return *decided;
  }
  return false;
}

// The value map the attribute stands for in its table; null for any other attribute.
TTableItem* ValueMapOf(TTableItem& attribute) {
  TTable* table = attribute.Table();
  IModelReader* reader = table != nullptr ? table->ModelReader() : nullptr;
  TTableItem* resolved = attribute.ResolveForTable(0, table);
  if (reader == nullptr || resolved == nullptr || !reader->KivContext().IsValueMap(*resolved)) return nullptr;
  return resolved;
}

// The value index of the map's category that takes the value: the category holding the text (or, for
// a number, the range around it), else the category of that name; an empty or error value goes to the
// category that lists its marker, and stays what it is when none does.
TValueIndex MapValueIndex(TTableItem& map, const std::string& text, TValueIndex code) {
  if (code >= 0) {
    // A map takes no match mode: a value is in a category or not.
    const TValueIndex held = map.StringToValueIndex(text, 0);
    return held >= 0 ? held : map.StringToValueIndexExact(text);
  }
  if (code != KivCodeNull && code != KivCodeError) return code;
  if (!map.Initialized() && !map.Initializing()) map.Initialize();
  const std::optional<std::string> category = map.Table()->ModelReader()->KivContext().MapGroupName(
      map, code == KivCodeNull ? NullClusterMarker : ErrorClusterMarker, nullptr);
  return category ? map.StringToValueIndexExact(*category) : code;
}


}  // namespace

TTreeMapNode TTreeLevel::FirstDescendant(int32_t index, int32_t depth) { return FindFirstDescendant(index, depth); }

TTreeMapNode TTreeLevel::FindFirstDescendant(int32_t index, int32_t depth) {
  const auto [level, found] = SearchFirstDescendant(this, index, depth);
  return level != nullptr ? TTreeMapNode(level, found) : TTreeMapNode();
}

TTreeMapNodeConst TTreeLevel::FirstDescendant(int32_t index, int32_t depth) const {
  const auto [level, found] = SearchFirstDescendant(this, index, depth);
  return level != nullptr ? level->Node(found) : NullNode;
}

std::span<const int32_t> TTreeLevel::NodeRecords(int32_t index) const {
  const auto [records, first] = SearchFirstDescendant(this, index, -1);
  const int32_t count = RecordCount(index);
  if (records == nullptr || count <= 0 || !Covers(records->NRecord, first)) return {};
  const uint64_t available = records->NRecord.size() - static_cast<uint64_t>(first);
  const auto* begin = reinterpret_cast<const int32_t*>(records->NRecord.data() + first);
  return {begin, std::min<uint64_t>(available, static_cast<uint64_t>(count))};
}

int32_t TTreeLevel::RecordCount(int32_t index) const {
  if (Down == nullptr) return 1;
  return Covers(NLeafCount, index) ? At(NLeafCount, index) : 0;
}

void TTreeLevel::UpdateRecordCounts(int32_t index) {
  if (Down == nullptr || !Covers(NChildCount, index)) return;
  int32_t count = At(NChildCount, index);
  if (Down->Down != nullptr) {
    const int32_t first = Covers(NFirstChild, index) ? At(NFirstChild, index) : 0;
    const int32_t end = Covers(NFirstChild, index) ? first + count : 0;
    count = 0;
    for (int32_t child = first; child < end; ++child) {
      Down->UpdateRecordCounts(child);
      count += Down->RecordCount(child);
    }
  }
  // A level that keeps no counts has nothing to rewrite; its children's counts are still brought up to date.
  if (!Covers(NLeafCount, index)) return;
  NLeafCount.EnsureInMemory();
  NLeafCount.WritableData()[index] = count;
}

TValueIndex TTreeLevel::AggregatedValueIndex(int32_t index, TTableItem* attribute, TAggregatedColorMethod method,
                                             TTableItem*& aggregatedOver, TKiv* expression,
                                             const TDependencyCallback* callback) {
  if (attribute == nullptr) return Down != nullptr && Covers(NValueIndex, index) ? NValueIndex[index] : -1;
  if (method == acAuto) method = acCategoryValue;
  if (method == acAction || method == acCustom) return 0;

  if (aggregatedOver == nullptr || aggregatedOver->DisplayName() == "None") {
    TTableItem* colorAttribute = ViewSettings != nullptr ? ViewSettings->ColorAttributeItem : nullptr;
    aggregatedOver = colorAttribute != nullptr ? colorAttribute : DivisionAttribute != nullptr ? DivisionAttribute
                                                                                                : attribute;
  }
  TTableItem* item = aggregatedOver;

  const auto valueIndexOfRecord = [item](int32_t record) { return item->ValueIndexOfRecord(record); };
  // Empty nodes stand for no record (-1): they carry no value and are never looked up.
  const auto sumOfRecords = [&](int32_t& counted) {
    double sum = 0;
    counted = 0;
    for (const int32_t record : NodeRecords(index)) {
      if (record < 0) continue;
      const TValueIndex v = valueIndexOfRecord(record);
      if (v < 0) continue;
      sum += item->NumericValue(v);
      ++counted;
    }
    return sum;
  };
  const auto extreme = [&](double start, auto better) {
    double x = start;
    for (const int32_t record : NodeRecords(index)) {
      if (record < 0) continue;
      const double value = item->NumericValueOfRecord(record);
      if (better(value, x)) x = value;
    }
    return x;
  };

  double x = 0;
  switch (method.ToInt()) {
    case acCategoryValue: {
      const TTreeMapNode first = FirstDescendant(index, -1);
      const int32_t record = first.IsNull() || !Covers(first.TreeLevel->NRecord, first.Index)
                                 ? -1
                                 : first.TreeLevel->NRecord[static_cast<uint64_t>(first.Index)].Index;
      if (record >= 0) return attribute->ValueIndexOfRecord(record);
      if (first.IsNull() && Down != nullptr && !IsEmptyNode(index))
        return Covers(NValueIndex, index) ? NValueIndex[index] : -1;
      // An empty node holds the empty value: a map shows it in the category that lists the empty
      // marker (the empty value itself when none does); any other attribute has no value for it.
      if (first.IsNull() && Down != nullptr)
        if (TTableItem* map = ValueMapOf(*attribute)) return MapValueIndex(*map, std::string(), KivCodeNull);
      return -1;
    }
    case acExpression:
      return ExpressionValueIndex(index, attribute, expression, callback);
    case acSum: {
      int32_t counted = 0;
      x = sumOfRecords(counted);
      break;
    }
    case acMean: {
      int32_t counted = 0;
      const double sum = sumOfRecords(counted);
      x = counted > 0 ? sum / counted : 0.0;
      break;
    }
    case acMin:
      x = extreme(std::numeric_limits<double>::infinity(), [](double a, double b) { return a < b; });
      break;
    case acMax:
      x = extreme(std::numeric_limits<double>::lowest(), [](double a, double b) { return a > b; });
      break;
    case acCount:
      x = RecordCount(index);
      break;
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "Aggregated not defined");
  }
  return ValueIndexOfNumber(attribute, x);
}


TValueIndex TTreeLevel::ExpressionValueIndex(int32_t index, TTableItem* attribute, TKiv* expression,
                                             const TDependencyCallback* callback) {
  TValueIndex result = KivCodeError;
  if (attribute->DataType() != adtString) {
    const double x = EvaluateNodeNumber(index, expression, callback, &result);
    if (result >= 0) result = ValueIndexOfNumber(attribute, x);
  } else {
    std::string error;
    const std::string text = EvaluateExpressionText(index, error, expression, false, callback, &result);
    if (error.empty()) {
      if (TTableItem* map = ValueMapOf(*attribute))
        result = MapValueIndex(*map, text, result);
      else if (result >= 0)
        result = attribute->StringToValueIndexExact(text);
    }
  }
  return result == KivCodeUnknown ? KivCodeError : result;
}

double TTreeLevel::EvaluateNodeNumber(int32_t index, TKiv* expression, const TDependencyCallback* callback,
                                      TValueIndex* valueIndex) {
  const auto failed = [valueIndex] {
    if (valueIndex != nullptr) *valueIndex = KivCodeError;
    return 1.0;
  };
  if (expression == nullptr || !expression->Errors.empty()) return failed();
  Evaluate(*expression, Node(index), callback);
  const auto reset = ReleasingResult(expression);
  if (!expression->Errors.empty() || !expression->FCanEvaluate || !expression->FEvalOut) return failed();
  const TKivVar& value = *expression->FEvalOut;
  if (valueIndex != nullptr) *valueIndex = value.Code;
  const bool numeric = value.Type == varBool || value.Type == varDouble || value.Type == varInt;
  return numeric ? value.AsDouble(expression) : -1.0;
}

std::string TTreeLevel::EvaluateExpressionText(int32_t index, std::string& error, TKiv* expression, bool plainText,
                                               const TDependencyCallback* callback, TValueIndex* valueIndex) {
  error.clear();
  const auto failed = [valueIndex] {
    if (valueIndex != nullptr) *valueIndex = KivCodeError;
    return std::string();
  };
  if (expression == nullptr) return failed();
  if (!expression->Errors.empty()) {
    error = JoinTexts(expression->Errors, "\r\n");
    return {};
  }
  Evaluate(*expression, Node(index), callback);
  const auto reset = ReleasingResult(expression);
  if (!expression->FEvalOut) return failed();
  const TKivVar& value = *expression->FEvalOut;
  if (valueIndex != nullptr) *valueIndex = value.Code;
  if (!expression->Errors.empty() || !expression->FCanEvaluate) {
    // The messages reach the caller where the application shows expression errors.
    const IModelSettings* settings = Table != nullptr ? Table->ModelSettings() : nullptr;
    if (settings != nullptr && settings->ShowExpressionError()) error = JoinTexts(expression->Errors, "\r\n");
    return failed();
  }
  const TFormatSettings& format =
      expression->Context() != nullptr ? *expression->Context() : StandardFormatSettings;
  // Special codes read as their neutral names ("Unknown", "" for null, "Error", ...) in both forms.
  std::string text = plainText || value.Code < 0 ? value.ToStandardText(format) : value.DisplayText(expression, false);
  if (!expression->Errors.empty()) error = JoinTexts(expression->Errors, "\r\n");
  return text;
}

std::string TTreeLevel::EvaluateNodeExpression(int32_t index, std::string& error, const std::string& expression,
                                               bool plainText, const TDependencyCallback* callback) {
  error.clear();
  if (expression.empty()) return {};
  TCompiledAtLevel compiled(expression, *this);
  return EvaluateExpressionText(index, error, compiled.Kiv.get(), plainText, callback);
}

double TTreeLevel::EvaluateNodeExpressionNumber(int32_t index, const std::string& expression,
                                                const TDependencyCallback* callback, TValueIndex* valueIndex) {
  TCompiledAtLevel compiled(expression, *this);
  return EvaluateNodeNumber(index, compiled.Kiv.get(), callback, valueIndex);
}

TColor TTreeLevel::ResolvedColor(const TLUColor& color) const {
  const IModelSettings* contextSettings = Table != nullptr ? Table->ModelSettings() : nullptr;
  return static_cast<TColor>(contextSettings != nullptr ? contextSettings->ResolveColor(color) : color.Color);
}

TColor TTreeLevel::NodeColor(int32_t index, TTableItem* colorAttribute, IValueColors* colors,
                             TAggregatedColorMethod method, TKiv* expression, const TDependencyCallback* callback) {
  if (colorAttribute == nullptr) return ResolvedColor(BackgroundColor);
  TTableItem* over = colorAttribute;
  const TValueIndex v = AggregatedValueIndex(index, colorAttribute, method, over, expression, callback);
  // The colours come as what the colour attribute hands out for itself (TTableItem::ValueColors), so
  // they cannot belong to another item; only a missing set is a caller's fault.
  LU_ASSERT_MSG(colors != nullptr, "Object is nullptr");
  // Opaque colours of the values; no colour (-1) for other specials and values beyond the palette.
  return static_cast<TColor>(colors->ValueColor(v));
}

TColor TTreeLevel::NodeBackgroundColor(int32_t index, const TDependencyCallback* callback) {
  switch (BackgroundColorType.ToInt()) {
    case bgcFromDashboardItem: {
      const TDashboardItem* item =
          ViewSettings != nullptr && ViewSettings->View != nullptr ? ViewSettings->View->FDashboardItem : nullptr;
      const std::optional<TLUColor> own = item != nullptr ? OwnBackgroundColor(*item) : std::nullopt;
      return own ? ResolvedColor(*own) : static_cast<TColor>(-1);
    }
    case bgcFixed:
      return ResolvedColor(BackgroundColor);
    case bgcExpression:
      return ExpressionNodeColor(*this, index, BackgroundColorAttribute, BackgroundColorExpressionObj.get(), callback);
    default:
      return static_cast<TColor>(0xFF00FF00u);
  }
}

TColor TTreeLevel::LineColor(int32_t index, TLineColoringMethod method, TTableItem* attribute,
                             const TLUColor& colorReference, TKiv* expression, TOverlay* overlay,
                             const TDependencyCallback* callback) {
  const auto c = static_cast<uint32_t>(ResolvedColor(colorReference));
  return LineColorAt(*this, index, method, attribute, c, expression, overlay, callback);
}

TTreeMapNode TTreeLevel::FindChildByText(int32_t index, const std::string& text) const {
  if (Down == nullptr || !Covers(NChildCount, index) || !Covers(NFirstChild, index)) return {};
  const int32_t first = At(NFirstChild, index);
  for (int32_t child = first; child < first + At(NChildCount, index); ++child) {
    const bool known = Down->DivisionAttribute != nullptr && Covers(Down->NValueIndex, child);
    const std::string childText =
        known ? Down->DivisionAttribute->ValueToString(Down->NValueIndex[static_cast<uint64_t>(child)],
                                                       ApplicationFormats(Table))
              : std::string();
    if (childText == text) return {Down, child};
  }
  return {};
}

bool TTreeLevel::IsNodeSelectedByControl(int32_t index, const std::vector<IValueSelection*>& controls,
                                         const TDependencyCallback* callback) const {
  if (controls.empty()) return false;
  const TDependencyCallback& deps = callback != nullptr ? *callback : NoDependencyTracking;
  return std::all_of(controls.begin(), controls.end(), [this, index, &deps](const IValueSelection* control) {
    return control != nullptr && SelectsNode(*this, index, *control, deps);
  });
}

}  // namespace DudizezAzevoz

// The sort values of a level: NSortOrder, a permutation of the node indexes in which every sibling range
// is in sort order. Nodes do not move here; the tree's sorted rebuild moves them.
//
// Every order below is a strict weak order with the node index as the last key, so sorting a range
// that starts as the identity gives what a stable sort gives. Missing values have a fixed side per
// direction: after the present ones ascending, before them descending; NaN goes last in both.

#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/UValueLookups.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Nodes between two looks at the cancel flag while list values are evaluated.
constexpr int32_t NodesPerCancelCheck = 1024;

void SortLap(const TTreeLevel& level, std::optional<TProfileTiming>& timing, const std::string& lap) {
  if (Timings().Running())
    Timings().Lap("Render", "Sort", lap, std::to_string(level.Depth) + " => " + std::to_string(level.LevelNodesCount));
  if (timing) timing->Next(lap);
}

// NaN after every number, so that the order stays strict weak.
bool NumberBefore(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// The children of every node of Up that has more than one, as (first, count).
template <class Visit>
void ForEachSiblingRange(const TTreeLevel& level, Visit&& visit) {
  const TTreeLevel& up = *level.Up;
  const auto count = static_cast<uint64_t>(up.LevelNodesCount);
  if (up.NChildCount.size() != count || up.NFirstChild.size() != count) return;
  for (uint64_t p = 0; p < count; ++p)
    if (up.NChildCount[p] > 1) visit(up.NFirstChild[p], up.NChildCount[p]);
}

// Sorts every sibling range of NSortOrder by before, a strict weak order of node indexes; equal nodes
// keep their index order.
template <class Before>
void SortSiblingRanges(TTreeLevel& level, const Before& before) {
  TValueIndex* order = level.NSortOrder.WritableData();
  const auto less = [&before](TValueIndex a, TValueIndex b) { return before(a, b) || (!before(b, a) && a < b); };
  ForEachSiblingRange(level,
                      [&](int32_t first, int32_t count) { std::sort(order + first, order + first + count, less); });
}

// 1.7976931348623157e308 stepped |code| times toward 0: failed nodes after every number, apart by code.
double FailedNodeNumber(int32_t code) {
  const auto steps = static_cast<uint64_t>(code < 0 ? -static_cast<int64_t>(code) : code);
  return std::bit_cast<double>(std::bit_cast<uint64_t>(std::numeric_limits<double>::max()) - steps);
}

// The position of each node's value in the division attribute's sort order. A sort order that failed
// gives every value position 0, so that siblings keep their order.
std::vector<double> ValuePositions(TTreeLevel& level, const TDependencyCallback& callback) {
  ISortPositions* sortOrder = level.DivisionAttribute->SortPositions(callback);
  std::vector<double> positions(static_cast<size_t>(level.LevelNodesCount));
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = sortOrder->SortPosition(level.NValueIndex[i]);
  return positions;
}

std::vector<double> NumberSortValues(TTreeLevel& level, const TDependencyCallback& callback, double m) {
  const auto count = static_cast<size_t>(level.LevelNodesCount);
  std::vector<double> values;
  switch (level.SortMethod.ToInt()) {
    case soValue:
      values = ValuePositions(level, callback);
      break;
    case soSize:
      values.resize(count);
      for (size_t i = 0; i < count; ++i) values[i] = level.UserSize(static_cast<int32_t>(i));
      break;
    case soExpression:
      values.resize(count);
      for (size_t i = 0; i < count; ++i) {
        TValueIndex code = 0;
        const double x =
            level.EvaluateNodeNumber(static_cast<int32_t>(i), level.SortExpressionObj.get(), &callback, &code);
        values[i] = code < 0 ? FailedNodeNumber(code) : x;
      }
      break;
    default:
      // Not sorted: one 0 per node. The values are made here for this level's node count, so no check
      // that their number matches the level is needed.
      values.assign(count, 0.0);
      return values;
  }
  for (double& x : values) x *= m;
  return values;
}

// The items of one list per node, held flat.
template <class T>
struct TNodeLists {
  std::vector<T> Items;
  std::vector<int32_t> Begin;
  std::vector<int32_t> End;

  explicit TNodeLists(int32_t nodes) : Begin(static_cast<size_t>(nodes)), End(static_cast<size_t>(nodes)) {}
  std::span<const T> Of(TValueIndex node) const {
    const auto i = static_cast<size_t>(node);
    return {Items.data() + Begin[i], static_cast<size_t>(End[i] - Begin[i])};
  }
};

// Evaluates the expression at the node as long as it says that further list items follow, handing
// each item to add.
template <class Add>
void EvaluateListItems(TKiv& expression, TTreeMapNodeConst node, const TDependencyCallback& callback, const Add& add) {
  const auto reset = lu::on_leave([&expression] {
    if (expression.FEvalOut) expression.FEvalOut->Clear();
    expression.ResetEvalFlags(true);
  });
  TKivEvalFWFlags flags{ffLoopReset};
  do {
    expression.EvaluateAtNode(node, false, &callback, flags);
    flags = {};
    if (!expression.FEvalOut) return;
    add(*expression.FEvalOut);
  } while (expression.FResultContent == rcElement && expression.Errors.empty());
}

template <class T, class Item>
TNodeLists<T> EvaluateLists(TTreeLevel& level, const TDependencyCallback& callback, const Item& item) {
  TNodeLists<T> lists(level.LevelNodesCount);
  TKiv& expression = *level.SortExpressionObj;
  int32_t evaluated = 0;
  ForEachSiblingRange(level, [&](int32_t first, int32_t count) {
    for (int32_t node = first; node < first + count; ++node) {
      if (evaluated++ % NodesPerCancelCheck == 0) CheckCanceled();
      lists.Begin[static_cast<size_t>(node)] = static_cast<int32_t>(lists.Items.size());
      EvaluateListItems(expression, level.Node(node), callback,
                        [&](const TKivVar& value) { lists.Items.push_back(item(expression, value)); });
      lists.End[static_cast<size_t>(node)] = static_cast<int32_t>(lists.Items.size());
    }
  });
  return lists;
}

// Text lists item by item, natural order without case; a proper prefix first. Descending is the exact
// reverse: the larger text first, a proper prefix last.
class TextListLess {
 public:
  TextListLess(const TNodeLists<std::string>& lists, bool ascending) : FLists(lists), FAscending(ascending) {}
  bool operator()(TValueIndex a, TValueIndex b) const { return FAscending ? Before(a, b) : Before(b, a); }

 private:
  bool Before(TValueIndex a, TValueIndex b) const {
    const std::span<const std::string> x = FLists.Of(a);
    const std::span<const std::string> y = FLists.Of(b);
    return std::lexicographical_compare(
        x.begin(), x.end(), y.begin(), y.end(),
        [](const std::string& s, const std::string& t) { return NaturalCompare(s, t, CompareText) < 0; });
  }

  const TNodeLists<std::string>& FLists;
  bool FAscending;
};

void SortByLists(TTreeLevel& level, const TDependencyCallback& callback, std::optional<TProfileTiming>& timing,
                 double m, bool textItems) {
  if (textItems) {
    const TNodeLists<std::string> lists = EvaluateLists<std::string>(
        level, callback, [](TKiv&, const TKivVar& value) { return value.ToStandardText(StandardFormatSettings); });
    SortLap(level, timing, "After calculating list sort values");
    SortSiblingRanges(level, TextListLess(lists, m > 0));
  } else {
    // A missing item counts as 2147483647 away from the present ones, toward the end ascending.
    const TNodeLists<double> lists = EvaluateLists<double>(level, callback, [m](TKiv& kiv, const TKivVar& value) {
      return value.Code < 0 ? m * 2147483647.0 : m * value.AsDouble(&kiv);
    });
    SortLap(level, timing, "After calculating list sort values");
    SortSiblingRanges(level, [&lists](TValueIndex a, TValueIndex b) {
      const std::span<const double> x = lists.Of(a);
      const std::span<const double> y = lists.Of(b);
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), NumberBefore);
    });
  }
  SortLap(level, timing, "After sorting on list");
}

// The program of a custom sort: the custom text, reading the sort expression's value through a variable
// when it refers to value.
std::string CustomSortProgram(const TTreeLevel& level, const std::string& customText) {
  const std::string name = "LU_" + TUID::CreateUnique().ToString();
  const std::vector<TTable*> none;
  TKiv owner(TExpressionString(TExpressionStringSettings(eslBoth, ertAny, {}, genNoHTML), std::string()),
             TDashboardItemOrSettings(), &StandardFormatSettings, nullptr, &none, nullptr, TExprOptions(),
             DefaultLoadSave());
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(customText, &owner, true);
  const bool refersToValue = std::any_of(tokens->Tokens().begin(), tokens->Tokens().end(), [](const TKivToken& t) {
    return t.Token == mtIdentifier && CompareText(t.Text, "value") == 0;
  });
  if (!refersToValue) return customText;
  tokens->ReplaceIdentifier("value", name);
  std::string replaced;
  for (const TKivToken& token : tokens->Tokens()) replaced += token.StoredText();
  return "var " + name + ":=" + level.SortExpressionObj->ExportText({}) + "\n;" + replaced;
}

// The custom value of one node: its state (below 0 missing) and the number or text that is compared.
struct TCustomValues {
  std::vector<int32_t> Codes;
  std::vector<double> Numbers;
  std::vector<std::string> Texts;
};

// The order of a custom sort. Each node's value is evaluated once beforehand: comparing values that
// are evaluated anew at every comparison would give an inconsistent order wherever an evaluation
// differs between calls. Present values go by the comparison function, missing ones after them by
// increasing state; descending reverses both.
class CustomSortLess {
 public:
  CustomSortLess(const TCustomValues& values, TAttributeSort method, bool textResult, bool ascending)
      : FValues(values), FMethod(method), FTextResult(textResult), FAscending(ascending) {
    LU_ASSERT_MSG(method == asLess || method == asILess || method == asNatILess, "false");
  }

  bool operator()(TValueIndex a, TValueIndex b) const { return FAscending ? Before(a, b) : Before(b, a); }

 private:
  bool Before(TValueIndex a, TValueIndex b) const {
    const int32_t codeA = FValues.Codes[static_cast<size_t>(a)];
    const int32_t codeB = FValues.Codes[static_cast<size_t>(b)];
    if ((codeA < 0) != (codeB < 0)) return codeB < 0;
    if (codeA < 0) return codeA < codeB;
    return Compare(static_cast<size_t>(a), static_cast<size_t>(b));
  }

  bool Compare(size_t a, size_t b) const {
    switch (FMethod.ToInt()) {
      case asLess:
        return FTextResult ? FValues.Texts[a] < FValues.Texts[b] : NumberBefore(FValues.Numbers[a], FValues.Numbers[b]);
      case asILess:
        return CompareText(FValues.Texts[a], FValues.Texts[b]) < 0;
      default:
        return NaturalCompare(FValues.Texts[a], FValues.Texts[b], CompareText) < 0;
    }
  }

  const TCustomValues& FValues;
  TAttributeSort FMethod;
  bool FTextResult;
  bool FAscending;
};

TCustomValues EvaluateCustomValues(TTreeLevel& level, TKiv& program, const TDependencyCallback& callback,
                                   bool compareNumbers) {
  TCustomValues values;
  const auto count = static_cast<size_t>(level.LevelNodesCount);
  values.Codes.assign(count, KivCodeError);
  if (compareNumbers) {
    values.Numbers.resize(count);
  } else {
    values.Texts.resize(count);
  }
  int32_t evaluated = 0;
  ForEachSiblingRange(level, [&](int32_t first, int32_t nodes) {
    for (int32_t node = first; node < first + nodes; ++node) {
      if (evaluated++ % NodesPerCancelCheck == 0) CheckCanceled();
      const auto i = static_cast<size_t>(node);
      if (compareNumbers) {
        values.Numbers[i] = level.EvaluateNodeNumber(node, &program, &callback, &values.Codes[i]);
      } else {
        std::string error;
        values.Texts[i] = level.EvaluateExpressionText(node, error, &program, true, &callback, &values.Codes[i]);
      }
    }
  });
  return values;
}

// The custom text of the display settings, carried over to the level's table: the settings may belong
// to an item of another table, whose references mean nothing here. A text that cannot be carried sorts
// by the value alone.
std::string CustomSortText(const TTreeLevel& level, const TDisplaySettings& display) {
  TMultiDataSet* dataSet = level.Table != nullptr ? level.Table->MultiDataSet : nullptr;
  TTableItem* owner = dataSet != nullptr ? dataSet->GetAttributeByUID(display.OwnerUID) : nullptr;
  if (owner == nullptr || level.DivisionAttribute == nullptr) return display.SortExpressionValue.Text();
  try {
    return level.DivisionAttribute->MatchingExpression(display.SortExpressionValue, owner).Text();
  } catch (const lu::exception& e) {
    // A reference without counterpart, or a text that does not read as an expression.
    Log(std::string("Warning: Sort expression in the wrong table ") + e.what());
    return "value";
  }
}

// False when the custom program does not compile or type-check: the level is then sorted without it.
bool SortByCustomProgram(TTreeLevel& level, const TDisplaySettings& display, const TDependencyCallback& callback,
                         std::optional<TProfileTiming>& timing) {
  const std::string program = CustomSortProgram(level, CustomSortText(level, display));
  std::vector<TTable*> tables;
  if (level.Table != nullptr) tables.push_back(level.Table);
  const TDashboardItemOrSettings item = level.Tree != nullptr && !level.Tree->TreeLevels.empty()
                                            ? level.Tree->GetDashboardItemContext()
                                            : TDashboardItemOrSettings();
  TKiv kiv(TExpressionString(TExpressionStringSettings(eslBoth, ertAny, {}, genNoHTML), program), item,
           &StandardFormatSettings,
           level.Table != nullptr ? level.Table->MultiDataSet : nullptr, &tables, nullptr, TExprOptions(),
           DefaultLoadSave());
  if (!kiv.Errors.empty()) return false;
  kiv.DetermineTypes(&level);
  if (!kiv.Errors.empty() || !kiv.FEvalOut) return false;
  const bool textResult = kiv.FEvalOut->Type == varString;
  const bool compareNumbers = display.SortCompareMethod == asLess && !textResult;
  const TCustomValues values = EvaluateCustomValues(level, kiv, callback, compareNumbers);
  SortSiblingRanges(level, CustomSortLess(values, display.SortCompareMethod, textResult,
                                          level.SortDirection != display.SortDirection));
  SortLap(level, timing, "After sorting customsort");
  return true;
}

// False when the expression's result is a single number, which the number sort takes.
bool SortByExpressionResult(TTreeLevel& level, const TDependencyCallback& callback,
                            std::optional<TProfileTiming>& timing, double m) {
  TKiv& expression = *level.SortExpressionObj;
  const bool single = expression.FResultContent == rcScalar;
  const std::shared_ptr<TDisplaySettings> display = expression.FDisplaySettings;
  if (single && display != nullptr && display->UseCustomSort && !display->SortExpressionValue.IsEmpty() &&
      SortByCustomProgram(level, *display, callback, timing))
    return true;
  const bool text = expression.FEvalOut->Type == varString;
  if (single && !text) return false;
  SortByLists(level, callback, timing, m, text);
  return true;
}

// True when the expression has a typed result at the level; else the tree's sort error names the level.
bool PrepareSortExpression(TTreeLevel& level) {
  TKiv& expression = *level.SortExpressionObj;
  if (expression.Errors.empty()) expression.DetermineTypes(&level);
  if (expression.Errors.empty() && expression.FEvalOut) return true;
  if (level.Tree != nullptr)
    level.Tree->FSortErrors = "Level " + std::to_string(level.Depth) + "'s sort expression is broken.";
  return false;
}

}  // namespace

void TTreeLevel::UpdateSortValue(const TDependencyCallback& callback) {
  std::optional<TProfileTiming> timing;
  StartRenderTiming(timing, "Update sort values");
  if (Down != nullptr) Down->UpdateSortValue(callback);
  SortLap(*this, timing, "Start");
  const auto end = lu::on_leave([this, &timing] { SortLap(*this, timing, "End"); });

  NSortOrder.SetLength(static_cast<uint64_t>(LevelNodesCount));
  TValueIndex* order = NSortOrder.WritableData();
  for (int32_t i = 0; i < LevelNodesCount; ++i) order[i] = i;
  if (DivisionAttribute == nullptr && !IsBottom()) return;
  if (Up == nullptr) return;

  const double m = SortDirection == stAscending ? 1.0 : -1.0;
  if (SortExpressionObj != nullptr && SortMethod == soExpression && PrepareSortExpression(*this) &&
      SortByExpressionResult(*this, callback, timing, m))
    return;
  if (IsBottom() && SortMethod != soExpression) return;
  const std::vector<double> values = NumberSortValues(*this, callback, m);
  SortLap(*this, timing, "After calculating expression sort values");
  SortSiblingRanges(*this, [&values](TValueIndex a, TValueIndex b) {
    return NumberBefore(values[static_cast<size_t>(a)], values[static_cast<size_t>(b)]);
  });
  SortLap(*this, timing, "After sorting based on expression");
}

}  // namespace DudizezAzevoz

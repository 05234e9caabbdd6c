#include "data/USubJoin.h"
#include "data/UTableJoin.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "service/UProgressIndicator.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"
#include "storage/arrays/UHashedKeyList.h"
#include "storage/arrays/UHashedStringListN.h"
#include "tableitems/UScopedTableItem.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tables/UTable.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <span>

namespace DudizezAzevoz {

int64_t SubJoinFailAppendAfter = -1;

namespace {

// Between two looks at the cancel flag while pairs are formed.
constexpr int64_t CandidatesPerCancelCheck = 1000;
// Between two progress reports (and looks at the cancel flag) of the hashed search; a power of two.
constexpr int64_t RecordsPerProgressStep = 4096;

std::string TypeDisplayName(TAttributeDataType type) {
  if (type.ToInt() < 0 || type.ToInt() >= TAttributeDataType::Count) return "<internal error>";
  TAttributeDataTypeSet set;
  set.Include(type);
  return DataTypeNames(set, "");
}

std::string ItemExpressionText(const TTableItem& item) {
  if (const auto* expression = dynamic_cast<const TAttributeExpression*>(&item)) return expression->Expression();
  return item.Name();
}

// A private expression attribute of table for the length of one node's computation; it is removed
// with every item that came to depend on it when the guard goes, exceptions included.
std::unique_ptr<ScopedTableItem> MakeHelperAttribute(TTable& table, const std::string& name,
                                                     const std::string& expression,
                                                     const TDependencyCallback& callback) {
  // The callback hears of the helper once it has its expression: a node follows the dependencies of
  // temporary items, and an empty expression has none.
  auto guard = TTableJoin::CreateHelperAttribute(table, name, taJoinFilter, NoDependencyTracking);
  auto* made = lu::assert_cast<TAttributeExpression>(guard->get());
  made->SetExpression(expression);
  callback(made->UID());
  if (!made->Initialized()) made->Initialize();
  return guard;
}

// Whether a record's value of a where node's condition counts as true; a missing value (NaN) is not.
bool IsTrue(double value) { return value > 0; }

// Whether a side filter keeps a record: any value but 0, a missing one (NaN) included.
bool KeepsRecord(double value) { return !(value == 0); }

}  // namespace

std::string LimitNumberText(int64_t value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += '.';
    text += digits[i];
  }
  return negative ? "-" + text : text;
}

TSubJoinOutcome SubJoinWhere(TTable* left, TKivJoinOptimizer& condition, TMemoryMappedFileArray<int32_t>& leftRecords,
                             std::vector<std::string>& errors, const TDependencyCallback& callback) {
  leftRecords.SetLength(0);
  if (left == nullptr) return {};
  condition.DetermineTypes(nullptr);
  const auto helper = MakeHelperAttribute(*left, "Filter attribute for join", condition.ExportText({}), callback);
  TTableItem& filter = *helper->get();
  TSubJoinOutcome outcome;
  if (filter.DataType() == adtBoolean) {
    const int32_t n = left->DataCount();
    for (int32_t i = 0; i < n; ++i) {
      if (IsTrue(filter.NumericValueOfRecord(i))) leftRecords.push_back(i);
    }
    outcome.RecordCount = static_cast<int32_t>(leftRecords.size());
  } else {
    errors.push_back("The expression '" + ItemExpressionText(filter) + "' is of type " +
                     TypeDisplayName(filter.DataType()) + " but is expected to be boolean.");
    leftRecords.SetLength(0);
  }
  leftRecords.ShrinkToFit();
  return outcome;
}

TSubJoinOutcome SubJoinOrderBy(TTable* left, TKivJoinOptimizer& condition, TMemoryMappedFileArray<int32_t>& leftRecords,
                               std::vector<std::string>& errors, const TDependencyCallback& callback) {
  leftRecords.SetLength(0);
  if (left == nullptr) return {};
  condition.DetermineTypes(nullptr);
  const auto helper =
      MakeHelperAttribute(*left, "Sort attribute for join", "sortedindex(" + condition.ExportText({}) + ")", callback);
  TTableItem& sort = *helper->get();
  if (sort.DataType() != adtInteger) {
    errors.push_back("The OrderBy expression '" + ItemExpressionText(sort) + "' does not evaluate to an integer.");
    return {};
  }
  // A stable counting sort over the sort positions of the values, ties in record order.
  std::vector<int32_t> records = sort.RecordsInSortOrder(callback);
  // The sort order item is made for the helper alone; it goes before the helper does.
  if (TTableItem* order = sort.FSortOrderItem) left->RemoveAttribute(order, adRemoveAndDescendents, catUnknown);
  leftRecords = TMemoryMappedFileArray<int32_t>(std::move(records));
  return {static_cast<int32_t>(leftRecords.size()), TSubJoinStop::None};
}

namespace {

// One join node's computation; the state of one call of SubJoinTables.
class TSubJoin {
 public:
  TSubJoin(const TSubJoinInput& input, TMemoryMappedFileArray<int32_t>& leftRecords,
           TMemoryMappedFileArray<int32_t>& rightRecords, std::vector<std::string>& errors,
           const TDependencyCallback& callback)
      : FInput(input),
        FCondition(*input.Condition),
        FLeftRecords(leftRecords),
        FRightRecords(rightRecords),
        FErrors(errors),
        FCallback(callback) {}

  TSubJoinOutcome Run();

 private:
  // Matched is kept only for a side whose unmatched records become outer records.
  void PrepareSide(TJoinSide& side, TTable* table, bool withMatched);
  void ApplySideFilter(const TKivJoinConstExpr& filter);
  void NestedLoop();
  void HashedSearch();
  // False: stop the search.
  bool AddJoinedRecordPair(int32_t left, int32_t right) {
    if (++FCandidates % CandidatesPerCancelCheck == 0 && IsCancelRequested()) {
      FStop = TSubJoinStop::Cancelled;
      return false;
    }
    if (!FCondition.FReducedToTrue && !RestHolds(left, right)) return true;
    if (int64_t{FCount} == int64_t{2} * FInput.MaxRowCount) return LimitReached();
    try {
      AppendRecord(left, right);
    } catch (const std::bad_alloc&) {
      return OutOfMemory();
    }
    // Only outer joins read which records found a partner.
    if (FMarkMatched[0]) FSides[0].Matched[static_cast<size_t>(left)] = 1;
    if (FMarkMatched[1]) FSides[1].Matched[static_cast<size_t>(right)] = 1;
    return true;
  }
  bool RestHolds(int32_t left, int32_t right);
  bool LimitReached();
  bool OutOfMemory();
  void AppendRecord(int32_t left, int32_t right) {
    if (SubJoinFailAppendAfter >= 0 && FAppended >= SubJoinFailAppendAfter) throw std::bad_alloc();
    FLeftOut.push_back(left);
    FRightOut.push_back(right);
    ++FAppended;
    ++FCount;
  }
  void EmptyMaps();

  const TSubJoinInput& FInput;
  TKivJoinOptimizer& FCondition;
  TMemoryMappedFileArray<int32_t>& FLeftRecords;
  TMemoryMappedFileArray<int32_t>& FRightRecords;
  std::vector<std::string>& FErrors;
  const TDependencyCallback& FCallback;
  TJoinSide FSides[2];
  // The pairs as they are formed; they become the maps at the end.
  std::vector<int32_t> FLeftOut;
  std::vector<int32_t> FRightOut;
  TKivFixedRecords FFixed;
  int64_t FCandidates = 0;
  int64_t FAppended = 0;
  int32_t FCount = 0;
  bool FMarkMatched[2] = {false, false};
  TSubJoinStop FStop = TSubJoinStop::None;
};

void TSubJoin::PrepareSide(TJoinSide& side, TTable* table, bool withMatched) {
  side.Table = table;
  const auto n = static_cast<size_t>(table != nullptr ? table->DataCount() : 0);
  side.Active.assign(n, 1);
  side.Matched.assign(withMatched ? n : 0, 0);
}

void TSubJoin::ApplySideFilter(const TKivJoinConstExpr& filter) {
  LU_ASSERT(filter.Item != nullptr && (filter.Side == 0 || filter.Side == 1));
  TJoinSide& side = FSides[filter.Side];
  if (side.Active.empty()) return;
  TTableItem& item = *filter.Item;
  if (!item.Initialized()) item.Initialize();
  if (item.CancelledInitializing()) {
    std::fill(side.Active.begin(), side.Active.end(), 0);
    return;
  }
  const std::string text = ItemExpressionText(item);
  if (!item.FFatalErrors.empty()) {
    std::string message = "This expression has an error: " + text + ":\n";
    for (const std::string& error : item.FFatalErrors) message += error + "\n";
    FErrors.push_back(message);
  }
  if (item.DataType() == adtBoolean) {
    for (size_t i = 0; i < side.Active.size(); ++i) {
      if (side.Active[i] != 0 && !KeepsRecord(item.NumericValueOfRecord(static_cast<int32_t>(i)))) side.Active[i] = 0;
    }
  } else {
    FErrors.push_back("internal error: expected expression '" + text + "' to have type Boolean, but got " +
                      TypeDisplayName(item.DataType()) + ". " + lu::BugReportHint());
    std::fill(side.Active.begin(), side.Active.end(), 0);
  }
}

void TSubJoin::EmptyMaps() {
  std::vector<int32_t>().swap(FLeftOut);
  std::vector<int32_t>().swap(FRightOut);
  FLeftRecords.SetLength(0);
  FRightRecords.SetLength(0);
  FLeftRecords.ShrinkToFit();
  FRightRecords.ShrinkToFit();
  FCount = 0;
}

bool TSubJoin::RestHolds(int32_t left, int32_t right) {
  FFixed[0].Record = left;
  FFixed[1].Record = right;
  return FCondition.EvaluateAsBoolean(NullNode, &FCallback);
}

bool TSubJoin::LimitReached() {
  const std::string text = "Record count two times higher than " + LimitNumberText(FInput.MaxRowCount) +
                           ". This amount may be increased in the advanced table settings.";
  Log("Error: " + text);
  // Also an error of the node, so that the join fails visibly: without it an overrun would pass for
  // an empty result that initialised successfully.
  FErrors.push_back(text);
  FStop = TSubJoinStop::Limit;
  return false;
}

bool TSubJoin::OutOfMemory() {
  EmptyMaps();
  FCondition.Messages.Insert("Out of memory while calculating the join result, results are wrong", 0, 0,
                             pmExpressionError);
  FStop = TSubJoinStop::OutOfMemory;
  return false;
}

void TSubJoin::NestedLoop() {
  const TJoinSide& left = FSides[0];
  const TJoinSide& right = FSides[1];
  const auto nL = static_cast<int32_t>(left.Active.size());
  const auto nR = static_cast<int32_t>(right.Active.size());
  TProgressIndicator progress = PushProgress(nL, "Calculate sub-join");
  for (int32_t j = 0; j < nL; ++j) {
    if (progress.SetPosition(j) || IsCancelRequested()) {
      FStop = TSubJoinStop::Cancelled;
      return;
    }
    if (left.Active[static_cast<size_t>(j)] == 0) continue;
    for (int32_t r = 0; r < nR; ++r) {
      if (right.Active[static_cast<size_t>(r)] == 0) continue;
      if (!AddJoinedRecordPair(j, r)) return;
    }
  }
}

// The right records of one key: Count records from position First of the sorted right records, or for
// a single one (Count 1) the record First itself.
struct TRightGroup {
  int32_t First = 0;
  int32_t Count = 0;
};

// Per key item, the text id of every value index (specials have none: they match nothing): equal texts
// on the two sides get equal ids. The right side adds its texts; a left text that no right value has
// gets -1, since it cannot match.
std::vector<std::vector<int32_t>> MapKeyValuesToIds(const std::vector<const TTableItem*>& items,
                                                    THashedStringListN& texts, bool add) {
  std::vector<std::vector<int32_t>> ids;
  ids.reserve(items.size());
  for (const TTableItem* item : items) {
    const int32_t count = item->UniqueValueCount();
    std::vector<int32_t>& list = ids.emplace_back(static_cast<size_t>(std::max(count, 0)));
    for (int32_t v = 0; v < count; ++v) {
      const std::string text = item->ValueToString(v, StandardFormatSettings);
      list[static_cast<size_t>(v)] = add ? texts.Add(text) : texts.IndexOf(text);
    }
  }
  return ids;
}

void TSubJoin::HashedSearch() {
  const TJoinSide& left = FSides[0];
  const TJoinSide& right = FSides[1];
  const auto nL = static_cast<int32_t>(left.Active.size());
  const auto nR = static_cast<int32_t>(right.Active.size());
  TProgressIndicator progress = PushProgress(int64_t{nL} + nR, "Calculate sub-join");
  // Progress and cancel are looked at once per block of records, not per record.
  const auto stopAt = [&](int32_t record, int64_t position) {
    if ((record & (RecordsPerProgressStep - 1)) != 0 || !progress.SetPosition(position)) return false;
    FStop = TSubJoinStop::Cancelled;
    return true;
  };

  std::vector<const TTableItem*> leftItems;
  std::vector<const TTableItem*> rightItems;
  int64_t rightTexts = 0;
  for (const TKivJoinKey& key : FCondition.JoinKeys) {
    LU_ASSERT(key.Left != nullptr && key.Right != nullptr);
    leftItems.push_back(key.Left);
    rightItems.push_back(key.Right);
    rightTexts += std::max(key.Right->UniqueValueCount(), 0);
  }
  // Only right texts are added: room for four times as many keeps the probes short and never grows.
  int32_t textCapacity = 4;
  while (textCapacity < 4 * rightTexts && textCapacity < (int32_t{1} << 30)) textCapacity *= 2;
  THashedStringListN texts(textCapacity, true);
  const std::vector<std::vector<int32_t>> rightIds = MapKeyValuesToIds(rightItems, texts, true);
  const std::vector<std::vector<int32_t>> leftIds = MapKeyValuesToIds(leftItems, texts, false);
  const size_t width = rightItems.size();

  // A key of one item is its text id; a composite key is the entry of its list of text ids. -1 for a
  // record that has a special value (Unknown, NULL, Error, Circular reference) in its key, which matches
  // nothing on either side, and for a left key that no right record has.
  int32_t buckets = 1024;
  while (width > 1 && int64_t{buckets} < int64_t{2} * nR) buckets *= 2;
  THashedKeyList keys(buckets, true);
  std::vector<int32_t> composite(width);
  const auto keyOf = [&](const std::vector<const TTableItem*>& items, const std::vector<std::vector<int32_t>>& ids,
                         int32_t record, bool add) {
    for (size_t k = 0; k < width; ++k) {
      const int32_t v = items[k]->ValueIndexOfRecord(record);
      // Special values get no id of their texts: a left Error, Unknown or NULL would then match a
      // right value that only reads the same, while right specials match nothing, and the nested
      // loop would give other pairs.
      if (v < 0) return -1;
      const int32_t id = ids[k][static_cast<size_t>(v)];
      if (id < 0) return -1;
      if (width == 1) return id;
      composite[k] = id;
    }
    return add ? keys.Add(composite, 0) : keys.IndexOf(composite);
  };

  std::vector<int32_t> keyIndex(static_cast<size_t>(nR), -1);
  for (int32_t i = 0; i < nR; ++i) {
    if (stopAt(i, i)) return;
    if (right.Active[static_cast<size_t>(i)] != 0) keyIndex[static_cast<size_t>(i)] = keyOf(rightItems, rightIds, i, true);
  }

  // The active right records grouped by key, ascending within each group. A group of one record names
  // it directly, which spares the probe of a key of one partner (the usual case) a second look-up.
  const int32_t keyCount = width == 1 ? texts.Count() : keys.Count();
  std::vector<TRightGroup> groups(static_cast<size_t>(keyCount));
  for (const int32_t k : keyIndex) {
    if (k >= 0) ++groups[static_cast<size_t>(k)].Count;
  }
  int32_t position = 0;
  for (TRightGroup& group : groups) {
    group.First = position;
    position += group.Count;
  }
  std::vector<int32_t> sortedRight(static_cast<size_t>(position), -1);
  {
    std::vector<int32_t> next(groups.size());
    for (size_t k = 0; k < groups.size(); ++k) next[k] = groups[k].First;
    for (int32_t r = 0; r < nR; ++r) {
      const int32_t k = keyIndex[static_cast<size_t>(r)];
      if (k < 0) continue;
      int32_t& slot = sortedRight[static_cast<size_t>(next[static_cast<size_t>(k)]++)];
      LU_ASSERT_MSG(slot == -1, "Overlap detected");
      slot = r;
    }
    for (size_t k = 0; k < groups.size(); ++k)
      LU_ASSERT_MSG(next[k] == groups[k].First + groups[k].Count, "not every datarecord was added");
  }
  for (TRightGroup& group : groups) {
    if (group.Count == 1) group.First = sortedRight[static_cast<size_t>(group.First)];
  }
  const auto pairGroup = [&](int32_t j, const TRightGroup& group) {
    if (group.Count == 1) return AddJoinedRecordPair(j, group.First);
    for (int32_t s = group.First; s < group.First + group.Count; ++s) {
      if (!AddJoinedRecordPair(j, sortedRight[static_cast<size_t>(s)])) return false;
    }
    return true;
  };

  if (width > 1) {
    for (int32_t j = 0; j < nL; ++j) {
      if (stopAt(j, int64_t{nR} + j)) return;
      if (left.Active[static_cast<size_t>(j)] == 0) continue;
      const int32_t k = keyOf(leftItems, leftIds, j, false);
      if (k >= 0 && !pairGroup(j, groups[static_cast<size_t>(k)])) return;
    }
    return;
  }
  // One key item: every left value has its group, and the left records are probed in blocks whose
  // groups are fetched ahead, since the groups are read in the random order of the values.
  const TTableItem& leftItem = *leftItems.front();
  const std::vector<int32_t>& leftTextIds = leftIds.front();
  std::vector<TRightGroup> groupOfValue(leftTextIds.size());
  for (size_t v = 0; v < leftTextIds.size(); ++v) {
    if (leftTextIds[v] >= 0) groupOfValue[v] = groups[static_cast<size_t>(leftTextIds[v])];
  }
  constexpr int32_t Block = 256;
  constexpr int32_t Ahead = 16;
  static_assert(RecordsPerProgressStep % Block == 0, "every progress step starts a block");
  int32_t values[Block];
  for (int32_t from = 0; from < nL; from += Block) {
    if (stopAt(from, int64_t{nR} + from)) return;
    const int32_t count = std::min(Block, nL - from);
    for (int32_t i = 0; i < count; ++i) {
      // Specials (below 0) match nothing, on the left as on the right: the id of their text would
      // pair them with real values that only read the same.
      values[i] = left.Active[static_cast<size_t>(from + i)] != 0 ? leftItem.ValueIndexOfRecord(from + i) : -1;
    }
    for (int32_t i = 0; i < std::min(Ahead, count); ++i) {
      if (values[i] >= 0) __builtin_prefetch(&groupOfValue[static_cast<size_t>(values[i])]);
    }
    for (int32_t i = 0; i < count; ++i) {
      if (i + Ahead < count && values[i + Ahead] >= 0)
        __builtin_prefetch(&groupOfValue[static_cast<size_t>(values[i + Ahead])]);
      if (values[i] < 0) continue;
      const TRightGroup& group = groupOfValue[static_cast<size_t>(values[i])];
      if (group.Count > 0 && !pairGroup(from + i, group)) return;
    }
  }
}

TSubJoinOutcome TSubJoin::Run() {
  if (!FCondition.Errors.empty() || FInput.Left == nullptr || FInput.Right == nullptr) {
    EmptyMaps();
    return {};
  }
  FMarkMatched[0] = FInput.Kind == jtLeftOuterJoin || FInput.Kind == jtFullOuterJoin;
  FMarkMatched[1] = FInput.Kind == jtRightOuterJoin || FInput.Kind == jtFullOuterJoin;
  PrepareSide(FSides[0], FInput.Left, FMarkMatched[0]);
  PrepareSide(FSides[1], FInput.Right, FMarkMatched[1]);
  for (const TKivJoinConstExpr& filter : FCondition.ConstExprs) ApplySideFilter(filter);

  FFixed = {TKivFixedRecord{-1, FInput.Left, jdLeft}, TKivFixedRecord{-1, FInput.Right, jdRight}};
  FCondition.FFixedRecords = &FFixed;
  // The condition outlives this computation; it must not keep pointing at its records.
  const lu::on_leave unbind([this] { FCondition.FFixedRecords = nullptr; });
  try {
    const size_t reserve = std::max(FSides[0].Active.size(), FSides[1].Active.size());
    FLeftOut.reserve(reserve);
    FRightOut.reserve(reserve);
  } catch (const std::bad_alloc&) {
    // Reserving is only a hint; appending reports a real shortage.
    EmptyMaps();
  }
  if (FCondition.JoinKeys.empty()) {
    NestedLoop();
  } else {
    HashedSearch();
  }
  if (FStop != TSubJoinStop::None) {
    EmptyMaps();
    return {0, FStop};
  }
  try {
    if (FInput.Kind == jtRightOuterJoin || FInput.Kind == jtFullOuterJoin) {
      for (size_t i = 0; i < FSides[1].Matched.size(); ++i) {
        if (FSides[1].Matched[i] == 0) AppendRecord(-1, static_cast<int32_t>(i));
      }
    }
    if (FInput.Kind == jtLeftOuterJoin || FInput.Kind == jtFullOuterJoin) {
      for (size_t j = 0; j < FSides[0].Matched.size(); ++j) {
        if (FSides[0].Matched[j] == 0) AppendRecord(static_cast<int32_t>(j), -1);
      }
    }
  } catch (const std::bad_alloc&) {
    EmptyMaps();
    FCondition.Messages.Insert("Out of memory while calculating the join result, results are wrong", 0, 0,
                               pmExpressionError);
    return {0, TSubJoinStop::OutOfMemory};
  }
  FLeftRecords = TMemoryMappedFileArray<int32_t>(std::move(FLeftOut));
  FRightRecords = TMemoryMappedFileArray<int32_t>(std::move(FRightOut));
  if (FCount >= FInput.MaxRowCount) {
    Log("Warning: Record count above " + LimitNumberText(FInput.MaxRowCount) + " in " + FInput.JoinTableName +
        ". This amount may be increased in the advanced table settings.");
  }
  return {FCount, TSubJoinStop::None};
}

}  // namespace

TSubJoinOutcome SubJoinTables(const TSubJoinInput& input, TMemoryMappedFileArray<int32_t>& leftRecords,
                              TMemoryMappedFileArray<int32_t>& rightRecords, std::vector<std::string>& errors,
                              const TDependencyCallback& callback) {
  LU_ASSERT(input.Condition != nullptr);
  TSubJoin join(input, leftRecords, rightRecords, errors, callback);
  return join.Run();
}

}  // namespace DudizezAzevoz

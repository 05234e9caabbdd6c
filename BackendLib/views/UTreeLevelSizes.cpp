// The sizes of a tree level's nodes: user sizes (a record count, the sum, average or distinct count
// of the size attribute over a node's records, or an expression), render sizes (what the layout
// divides by), category sizes and the value range of a level's children.

#include "UAssert.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "tables/UTable.h"
#include "tableitems/UTableItem.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Loops over nodes test for cancellation once per this many nodes, not per node.
constexpr int32_t CancelCheckInterval = 4096;

void CheckCanceledAt(int32_t i) {
  if (i % CancelCheckInterval == 0) CheckCanceled();
}

// Special value indexes from -4 up take the places before value 0 in per-value tables.
constexpr int64_t SpecialPlaces = 4;

TUserSizeMethod UserSizeMethodOf(const TTreeLevel& level) {
  return level.ViewSettings != nullptr ? level.ViewSettings->UserSizeMethod : TUserSizeMethod(usersizeSum);
}

TTableItem* SizeAttributeOf(const TTreeLevel& level) {
  return level.ViewSettings != nullptr ? level.ViewSettings->UserSizeAttributeItem : nullptr;
}

// The number of deepest-level nodes under a node: 1 on the deepest level, 0 where no counts are kept.
double LeafCount(const TTreeLevel& level, int32_t index) {
  if (level.IsBottom()) return 1;
  return Covers(level.NLeafCount, index) ? level.NLeafCount[static_cast<uint64_t>(index)] : 0;
}

// The records of every node of a level, node after node in index order. Sibling ranges follow
// their parents' order, so node j's records on the deepest level start where node j-1's end; the
// deepest level's nodes are one record each.
class TNodeRecordsWalk {
 public:
  explicit TNodeRecordsWalk(const TTreeLevel& level)
      : FRecords(reinterpret_cast<const int32_t*>(level.Bottom->NRecord.data())),
        FRecordCount(level.Bottom->NRecord.size()),
        FBottom(level.IsBottom()),
        FLeafCounts(level.NLeafCount.size() >= static_cast<uint64_t>(level.LevelNodesCount) ? level.NLeafCount.data()
                                                                                            : nullptr) {}

  // The records of node j; called for j = 0, 1, 2 ... in turn.
  std::span<const int32_t> Next(int32_t j) {
    const auto count = FBottom ? 1 : FLeafCounts != nullptr ? static_cast<uint64_t>(std::max(FLeafCounts[j], 0)) : 0;
    const uint64_t first = FBottom ? static_cast<uint64_t>(j) : FNext;
    FNext = first + count;
    if (first >= FRecordCount) return {};
    return {FRecords + first, std::min(count, FRecordCount - first)};
  }

 private:
  const int32_t* FRecords;
  uint64_t FRecordCount;
  bool FBottom;
  const int32_t* FLeafCounts;
  uint64_t FNext = 0;
};

// The gathered value of an empty record: below 0, so that sums pass it over, and outside every
// per-value table, so that distinct counts do too.
constexpr TValueIndex NoRecordValue = std::numeric_limits<TValueIndex>::min();

// What the loops over records read of the size attribute: plain pointers held in locals, so that
// the compiler keeps them in registers. A record is an element of the deepest level's records (the
// spans TNodeRecordsWalk hands out): where the values were gathered for those records only, its
// place there picks its value; otherwise the record number does. Records and values outside the
// tables (an attribute of a table the level does not know) are asked of the attribute one by one.
struct TRecordValues {
  const TTableItem* Attribute;
  const TValueIndex* Values;
  uint64_t ValueCount;
  const double* Numbers;
  uint64_t NumberCount;
  const int32_t* Gathered;  // the deepest level's first record when Values follow its records

  bool Empty() const { return ValueCount == 0; }
  TValueIndex ValueIndex(const int32_t& record) const {
    if (Gathered != nullptr) return Values[&record - Gathered];
    return static_cast<uint64_t>(record) < ValueCount ? Values[record] : Attribute->ValueIndexOfRecord(record);
  }
  double Number(TValueIndex v) const {
    const auto place = static_cast<uint64_t>(int64_t{v} + SpecialPlaces);
    return place < NumberCount ? Numbers[place] : Attribute->NumericValue(v);
  }
};

// The size attribute's value index of the records and its number per value index, fetched in bulk
// once per pass, so that the loops over records make no virtual call. Where the deepest level holds
// a small part of the table (a filtered view), only its records' values are gathered, so that the
// pass follows what is visible rather than the table's size; otherwise the whole column is read at
// once, faster than one record at a time.
class TRecordValueTables {
 public:
  TRecordValueTables(TTableItem& attribute, const TTreeLevel& level, bool withNumbers) : FAttribute(attribute) {
    if (level.Table != nullptr && (attribute.Table() == level.Table || attribute.FInGlobalTable)) {
      const int32_t tableRecords = level.Table->DataCount();
      const TTreeLevel& bottom = level.Bottom != nullptr ? *level.Bottom : level;
      if (!Gather(attribute, bottom, tableRecords)) FValues = attribute.ValueIndexesForTable(*level.Table);
    } else if (level.Table == nullptr) {
      FValues = attribute.UniqueValueOfDataRecords();
    }
    if (withNumbers) FNumbers = NumbersOfValues(attribute);
  }

  // The attribute's number per value index, the special ones first.
  static std::vector<double> NumbersOfValues(const TTableItem& attribute) {
    std::vector<double> numbers(static_cast<size_t>(std::max(attribute.UniqueValueCount(), 0) + SpecialPlaces));
    for (int64_t place = 0; place < static_cast<int64_t>(numbers.size()); ++place)
      numbers[static_cast<size_t>(place)] = attribute.NumericValue(static_cast<TValueIndex>(place - SpecialPlaces));
    return numbers;
  }

  TRecordValues View() const {
    return {&FAttribute, FValues.data(), FValues.size(), FNumbers.data(), FNumbers.size(), FGathered};
  }

 private:
  // Records past the table are asked one by one, as the whole column would.
  bool Gather(TTableItem& attribute, const TTreeLevel& bottom, int32_t tableRecords) {
    constexpr uint64_t SmallPart = 4;
    const uint64_t count = bottom.NRecord.size();
    if (count == 0 || count * SmallPart > static_cast<uint64_t>(tableRecords)) return false;
    attribute.EnsureInitialized();
    const TDataRecord* records = bottom.NRecord.data();
    FValues = attribute.ValueIndexesOfRecords(std::vector<TDataRecord>(records, records + count));
    for (uint64_t k = 0; k < count; ++k) {
      const int32_t record = records[k].Index;
      if (record < 0) FValues[k] = NoRecordValue;
      else if (record >= tableRecords) FValues[k] = attribute.ValueIndexOfRecord(record);
    }
    FGathered = reinterpret_cast<const int32_t*>(records);
    return true;
  }

  const TTableItem& FAttribute;
  std::vector<TValueIndex> FValues;
  std::vector<double> FNumbers;
  const int32_t* FGathered = nullptr;
};

// The attribute asked per record, for the queries of a single node.
struct TAttributeValues {
  const TTableItem& Attribute;
  TValueIndex ValueIndex(int32_t record) const { return Attribute.ValueIndexOfRecord(record); }
  double Number(TValueIndex v) const { return Attribute.NumericValue(v); }
};

// Empty nodes (records below 0) and special values take no part.
template <class Values>
std::pair<double, int32_t> SumOver(std::span<const int32_t> records, const Values& values) {
  double sum = 0;
  int32_t count = 0;
  for (const int32_t& record : records) {
    if (record < 0) continue;
    const TValueIndex v = values.ValueIndex(record);
    if (v < 0) continue;
    sum += values.Number(v);
    ++count;
  }
  return {sum, count};
}

double Average(const std::pair<double, int32_t>& sum) { return sum.second > 0 ? sum.first / sum.second : 0.0; }

// Distinct value indexes through one mark per value: a value counts when its mark is not the current
// generation, so the marks are cleared only when the generation wraps. Special values count as one
// value each; indexes outside the attribute's values (the rest of top-X binning) are not counted.
class TDistinctValues {
 public:
  explicit TDistinctValues(int32_t uniqueValues)
      : FMarks(static_cast<size_t>(std::max(uniqueValues, 0) + SpecialPlaces), 0) {}

  void NextGeneration() {
    if (++FGeneration != 0) return;
    std::fill(FMarks.begin(), FMarks.end(), 0);
    FGeneration = 1;
  }
  template <class Values>
  int32_t Count(std::span<const int32_t> records, const Values& values) {
    int32_t count = 0;
    for (const int32_t& record : records) {
      if (record < 0) continue;
      const auto place = static_cast<uint64_t>(int64_t{values.ValueIndex(record)} + SpecialPlaces);
      if (place >= FMarks.size() || FMarks[place] == FGeneration) continue;
      FMarks[place] = FGeneration;
      ++count;
    }
    return count;
  }

 private:
  std::vector<uint32_t> FMarks;
  uint32_t FGeneration = 0;
};

// The sums of the ranges [first, first + count) of values of several nodes at once, each added up
// in order from 0 as one loop per node would: one node's additions wait on each other, those of
// different nodes do not.
template <int32_t Lanes>
void SumRangesSideBySide(const double* values, const int32_t* firsts, const int32_t* counts, double* sums) {
  std::array<const double*, Lanes> ranges{};
  std::array<double, Lanes> sum{};
  int32_t common = counts[0];
  for (int32_t l = 0; l < Lanes; ++l) {
    ranges[l] = values + firsts[l];
    common = std::min(common, counts[l]);
  }
  for (int32_t c = 0; c < common; ++c)
    for (int32_t l = 0; l < Lanes; ++l) sum[l] += ranges[l][c];
  for (int32_t l = 0; l < Lanes; ++l) {
    for (int32_t c = common; c < counts[l]; ++c) sum[l] += ranges[l][c];
    sums[l] = sum[l];
  }
}

// Sums of the children's user sizes: the children of node j are a contiguous range of Down.
void SumChildSizes(TTreeLevel& level, double* sizes) {
  TTreeLevel& down = *level.Down;
  if (!down.UserSizeCalculated && down.LevelNodesCount > 0) down.UserSize(0);
  const bool complete = down.NUserSize.size() >= static_cast<uint64_t>(down.LevelNodesCount);
  const double* childSizes = down.NUserSize.data();
  const int32_t* firsts = level.NFirstChild.data();
  const int32_t* counts = level.NChildCount.data();
  int32_t j = 0;
  if (complete) {
    constexpr int32_t Lanes = 8;
    for (; j + Lanes <= level.LevelNodesCount; j += Lanes) {
      if (j % CancelCheckInterval == 0) CheckCanceled();
      SumRangesSideBySide<Lanes>(childSizes, firsts + j, counts + j, sizes + j);
    }
  }
  for (; j < level.LevelNodesCount; ++j) {
    CheckCanceledAt(j);
    const int32_t first = firsts[j];
    const int32_t end = first + counts[j];
    double sum = 0;
    if (down.NUserSize.empty()) {
      sum = counts[j];
    } else if (complete) {
      for (int32_t c = first; c < end; ++c) sum += childSizes[c];
    } else {
      for (int32_t c = first; c < end; ++c) sum += down.UserSize(c);
    }
    sizes[j] = sum;
  }
}

// Every node's average of the attribute over its records.
void AverageSizes(TTreeLevel& level, TTableItem& attribute, double* sizes) {
  const TRecordValueTables tables(attribute, level, true);
  const TRecordValues values = tables.View();
  TNodeRecordsWalk walk(level);
  for (int32_t j = 0; j < level.LevelNodesCount; ++j) {
    CheckCanceledAt(j);
    sizes[j] = Average(SumOver(walk.Next(j), values));
  }
}

// The starts of the runs of ascending records, and the end; none when there are more runs than
// that, so that a level whose records are not grouped in a few runs is not walked twice.
std::vector<int32_t> AscendingRuns(const int32_t* records, int32_t count, size_t most) {
  std::vector<int32_t> starts{0};
  for (int32_t j = 1; j < count; ++j) {
    if (records[j] >= records[j - 1]) continue;
    if (starts.size() == most) return {};
    starts.push_back(j);
  }
  starts.push_back(count);
  return starts;
}

// Records are walked in windows of this many records of the table.
constexpr int64_t RecordWindow = 1 << 18;
// Records levels of more runs than this are read in node order.
constexpr size_t MostRecordRuns = 4096;

// RecordSizes where the records form a few ascending runs (one per node of a small level above)
// and are a large part of the attribute's table. A node's records are in table order, but those of
// one node lie far apart: read in node order, nearly every value would be a cache and TLB miss. The
// runs are walked side by side in windows of the table, each window's value indexes read from the
// attribute just before, so that no column of the whole table is made. False, having written
// nothing, where the level is not of that kind.
bool WindowedRecordSizes(const TTreeLevel& level, const TTableItem& attribute, const int32_t* records, int32_t count,
                         double* sizes) {
  if (count == 0 || level.Table == nullptr ||
      (attribute.Table() != level.Table && !attribute.FInGlobalTable))
    return false;
  const int32_t tableRecords = level.Table->DataCount();
  // A small part is gathered in node order (TRecordValueTables).
  if (static_cast<int64_t>(count) * 4 <= tableRecords) return false;
  const std::vector<int32_t> runs = AscendingRuns(records, count, MostRecordRuns);
  if (runs.empty()) return false;
  const std::vector<double> numbers = TRecordValueTables::NumbersOfValues(attribute);
  const TRecordValues values{&attribute, nullptr, 0, numbers.data(), numbers.size(), nullptr};
  std::vector<TValueIndex> window(static_cast<size_t>(RecordWindow));
  // The window's numbers, made in record order, so that the walk reads one number per record.
  std::vector<double> windowNumbers(static_cast<size_t>(RecordWindow));
  std::vector<int32_t> next(runs.begin(), runs.end() - 1);
  // A run ascends, so its last record is its largest.
  int64_t last = records[count - 1];
  for (size_t i = 1; i < runs.size(); ++i) last = std::max<int64_t>(last, records[runs[i] - 1]);
  // Per run, about what it reads in two windows: its records are spread evenly over the table.
  std::vector<int32_t> ahead(runs.size() - 1);
  for (size_t i = 0; i < ahead.size(); ++i)
    ahead[i] = static_cast<int32_t>(2 * RecordWindow * (runs[i + 1] - runs[i]) / (last + 1));
  for (int64_t windowStart = 0; windowStart <= last; windowStart += RecordWindow) {
    CheckCanceled();
    const int64_t windowEnd = windowStart + RecordWindow;
    const int64_t inTable = std::clamp<int64_t>(tableRecords - windowStart, 0, RecordWindow);
    if (inTable > 0)
      attribute.ValueIndexesOfRun(static_cast<int32_t>(windowStart), static_cast<int32_t>(inTable), window.data());
    for (int64_t k = 0; k < inTable; ++k) windowNumbers[static_cast<size_t>(k)] = values.Number(window[static_cast<size_t>(k)]);
    const double* windowNumber = windowNumbers.data() - windowStart;
    const int64_t tableEnd = windowStart + inTable;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      int32_t j = next[i];
      const int32_t end = runs[i + 1];
      // A run reads a cache line or so per window, too little for the hardware to see a stream:
      // what it reads and writes two windows on is asked for now.
      __builtin_prefetch(records + j + ahead[i]);
      __builtin_prefetch(sizes + j + ahead[i], 1);
      for (; j < end && records[j] < windowEnd; ++j) {
        const int32_t record = records[j];
        if (record >= 0 && record < tableEnd)
          sizes[j] = windowNumber[record];
        else
          sizes[j] = record < 0 ? 0.0 : values.Number(attribute.ValueIndexOfRecord(record));
      }
      next[i] = j;
    }
  }
  return true;
}

// The deepest level's nodes take the attribute's number of their record; an empty node has none.
void RecordSizes(TTreeLevel& level, TTableItem& attribute, double* sizes) {
  const auto* records = reinterpret_cast<const int32_t*>(level.NRecord.data());
  const auto count = static_cast<int32_t>(std::min<uint64_t>(level.NRecord.size(), level.LevelNodesCount));
  // Nodes past the records have no record, hence no size.
  std::fill(sizes + count, sizes + std::max(level.LevelNodesCount, count), 0.0);
  if (WindowedRecordSizes(level, attribute, records, count, sizes)) return;
  const TRecordValueTables tables(attribute, level, true);
  const TRecordValues values = tables.View();
  for (int32_t j = 0; j < count; ++j) {
    CheckCanceledAt(j);
    sizes[j] = records[j] < 0 ? 0.0 : values.Number(values.ValueIndex(records[j]));
  }
}

// The category size of every value index of a level's division, by the user size method, in one
// pass over the level (and over its records for distinct counts) instead of one pass per node.
class TCategorySizes {
 public:
  explicit TCategorySizes(TTreeLevel& level) {
    const TUserSizeMethod method = UserSizeMethodOf(level);
    TTableItem* attribute = SizeAttributeOf(level);
    LU_ASSERT_REPORT(attribute == nullptr || method == usersizeSum || method == usersizeAvg || method == usersizeCount,
                     "false", __LINE__, "Size aggregation method not defined.");
    const int32_t n = std::min<int32_t>(level.LevelNodesCount, static_cast<int32_t>(level.NValueIndex.size()));
    const TValueIndex* values = level.NValueIndex.data();
    if (n == 0) return;
    const auto [low, high] = std::minmax_element(values, values + n);
    FLowest = *low;
    FSizes.assign(static_cast<size_t>(int64_t{*high} - *low + 1), 0.0);
    if (attribute == nullptr) {
      for (int32_t i = 0; i < n; ++i) FSizes[Place(values[i])] += LeafCount(level, i);
    } else if (method == usersizeSum) {
      for (int32_t i = 0; i < n; ++i) FSizes[Place(values[i])] += level.UserSize(i);
    } else if (method == usersizeAvg) {
      Averages(level, values, n);
    } else if (level.IsBottom()) {
      std::fill(FSizes.begin(), FSizes.end(), 1.0);
    } else {
      DistinctCounts(level, *attribute, values, n);
    }
  }

  // 0 for a value that no node of the level carries.
  double Of(TValueIndex v) const {
    const auto place = static_cast<uint64_t>(int64_t{v} - FLowest);
    return place < FSizes.size() ? FSizes[place] : 0.0;
  }

 private:
  size_t Place(TValueIndex v) const { return static_cast<size_t>(int64_t{v} - FLowest); }

  // The user sizes weighted by leaf counts, divided by the category's leaf count (by 1 below 1).
  void Averages(TTreeLevel& level, const TValueIndex* values, int32_t n) {
    std::vector<double> leaves(FSizes.size(), 0.0);
    for (int32_t i = 0; i < n; ++i) {
      const double count = LeafCount(level, i);
      FSizes[Place(values[i])] += level.UserSize(i) * count;
      leaves[Place(values[i])] += count;
    }
    for (size_t place = 0; place < FSizes.size(); ++place) FSizes[place] /= leaves[place] < 1 ? 1.0 : leaves[place];
  }

  // The nodes are grouped by category (a counting sort), then each category's records are counted
  // in one generation of the marks.
  void DistinctCounts(TTreeLevel& level, TTableItem& attribute, const TValueIndex* values, int32_t n) {
    std::vector<std::span<const int32_t>> ranges(static_cast<size_t>(n));
    TNodeRecordsWalk walk(level);
    for (int32_t i = 0; i < n; ++i) ranges[static_cast<size_t>(i)] = walk.Next(i);
    std::vector<int32_t> starts(FSizes.size() + 1, 0);
    for (int32_t i = 0; i < n; ++i) ++starts[Place(values[i]) + 1];
    for (size_t place = 1; place < starts.size(); ++place) starts[place] += starts[place - 1];
    std::vector<int32_t> byCategory(static_cast<size_t>(n));
    std::vector<int32_t> fill(starts.begin(), starts.end() - 1);
    for (int32_t i = 0; i < n; ++i) byCategory[static_cast<size_t>(fill[Place(values[i])]++)] = i;

    const TRecordValueTables tables(attribute, level, false);
    const TRecordValues recordValues = tables.View();
    TDistinctValues distinct(attribute.UniqueValueCount());
    for (size_t place = 0; place < FSizes.size(); ++place) {
      CheckCanceledAt(static_cast<int32_t>(place));
      distinct.NextGeneration();
      int32_t count = 0;
      for (int32_t k = starts[place]; k < starts[place + 1]; ++k)
        count += distinct.Count(ranges[static_cast<size_t>(byCategory[static_cast<size_t>(k)])], recordValues);
      FSizes[place] = count;
    }
  }

  int64_t FLowest = 0;
  std::vector<double> FSizes;
};

// The category size of node j; the per-category table is made on first need and kept in cache.
double CategorySizeOf(TTreeLevel& level, int32_t index, std::optional<TCategorySizes>& cache) {
  if (level.Up == nullptr || !Covers(level.NValueIndex, index)) return level.UserSize(index);
  if (UserSizeMethodOf(level) == usersizeCustom)
    return level.EvaluateNodeNumber(index, level.CategorySizeExpressionObj.get(), nullptr);
  if (!cache) cache.emplace(level);
  return cache->Of(level.NValueIndex[static_cast<uint64_t>(index)]);
}

bool HasConstantRenderSizes(const TTreeLevel& level) {
  const TSizeMethod size = level.SizeMethod;
  const TDivideMethod divide = level.DivideMethod;
  return size == smConstantSize || size == smAvgOfChildren || size == smConstantUnlesSum || divide == divScatterplot ||
         divide == divWaterfall || divide == divBar || divide == divGanttChart;
}

bool IsTimeType(TAttributeDataType type) { return type == adtDateTime || type == adtDate || type == adtTime; }

// The value index of a node of a level in its division: its record's on the deepest level.
TValueIndex DivisionValueIndex(const TTreeLevel& level, int32_t index) {
  if (!level.IsBottom())
    return Covers(level.NValueIndex, index) ? level.NValueIndex[static_cast<uint64_t>(index)] : UnknownValueIndex;
  const int32_t record = Covers(level.NRecord, index) ? level.NRecord[static_cast<uint64_t>(index)].Index : -1;
  return record >= 0 ? level.DivisionAttribute->ValueIndexOfRecord(record) : EmptyValueIndex;
}

}  // namespace

TTreeLevel::TUserSizesLock::TUserSizesLock(TTreeLevel& level) : FLevel(level) {
  if (level.UserSizeOwner.load() == std::this_thread::get_id())
    throw UserSizeReentryError("The sizes of level " + std::to_string(level.Depth) +
                               " are being computed: an expression of that level cannot ask for them.");
  level.UserSizeMutex.lock();
  level.UserSizeOwner.store(std::this_thread::get_id());
}

TTreeLevel::TUserSizesLock::~TUserSizesLock() {
  FLevel.UserSizeOwner.store(std::thread::id());
  FLevel.UserSizeMutex.unlock();
}

void TTreeLevel::CalculateSizes(const TDependencyCallback& callback) {
  for (TTreeLevel* level = this; level != nullptr; level = level->Down) {
    level->UserSizeCalculated = false;
    level->DownMinMaxCalculated = false;
  }
  UpdateUserSizes(callback);
}

void TTreeLevel::UpdateUserSizes(const TDependencyCallback& callback) {
  const TUserSizesLock lock(*this);
  const TUserSizeMethod method = UserSizeMethodOf(*this);
  TTableItem* attribute = SizeAttributeOf(*this);
  // On-demand methods compute when first asked (UserSize), since the tree below must exist first.
  const bool onDemand =
      method == usersizeCustom || (Down != nullptr && attribute != nullptr && method == usersizeCount);
  if (Down != nullptr) Down->UpdateUserSizes(callback);
  UserSizeCalculated = false;
  if (onDemand) return;

  if (Down == nullptr && (attribute == nullptr || method == usersizeCount)) {
    NUserSize.SetLength(0);
  } else {
    // Each method below writes every node's size.
    SizeForOverwrite(NUserSize, static_cast<uint64_t>(LevelNodesCount));
    double* sizes = NUserSize.WritableData();
    if (Down == nullptr) {
      RecordSizes(*this, *attribute, sizes);
    } else if (method == usersizeSum || method == usersizeCount) {
      SumChildSizes(*this, sizes);
    } else if (method == usersizeAvg) {
      if (attribute != nullptr)
        AverageSizes(*this, *attribute, sizes);
      else
        std::fill(sizes, sizes + LevelNodesCount, 0.0);
    } else {
      LU_ASSERT_REPORT(false, "false", __LINE__, "");
    }
  }
  UserSizeCalculated = true;
}

std::vector<double> TTreeLevel::ComputeUserSizes(const TDependencyCallback& callback) {
  // The lock of a size function that asks this level is already this thread's.
  std::optional<TUserSizesLock> lock;
  if (UserSizeOwner.load() != std::this_thread::get_id()) lock.emplace(*this);
  std::optional<TProfileTiming> timing;
  StartRenderTiming(timing, "Calculate size");

  const auto n = static_cast<size_t>(std::max(LevelNodesCount, 0));
  std::vector<double> sizes(n);
  const TUserSizeMethod method = UserSizeMethodOf(*this);
  TTableItem* attribute = SizeAttributeOf(*this);
  if (method == usersizeCustom) {
    for (int32_t j = 0; j < LevelNodesCount; ++j) {
      CheckCanceledAt(j);
      sizes[static_cast<size_t>(j)] = EvaluateNodeNumber(j, UserSizeExpressionObj.get(), &callback);
    }
    return sizes;
  }
  if (attribute == nullptr) {
    for (int32_t j = 0; j < LevelNodesCount; ++j) sizes[static_cast<size_t>(j)] = LeafCount(*this, j);
    return sizes;
  }
  switch (method.ToInt()) {
    case usersizeSum:
    case usersizeAvg: {
      const TRecordValueTables tables(*attribute, *this, true);
      const TRecordValues values = tables.View();
      TNodeRecordsWalk walk(*this);
      for (int32_t j = 0; j < LevelNodesCount; ++j) {
        CheckCanceledAt(j);
        const auto sum = SumOver(walk.Next(j), values);
        sizes[static_cast<size_t>(j)] = method == usersizeSum ? sum.first : Average(sum);
      }
      break;
    }
    case usersizeCount: {
      const TRecordValueTables tables(*attribute, *this, false);
      const TRecordValues values = tables.View();
      TDistinctValues distinct(attribute->UniqueValueCount());
      TNodeRecordsWalk walk(*this);
      for (int32_t j = 0; j < LevelNodesCount; ++j) {
        CheckCanceledAt(j);
        distinct.NextGeneration();
        const std::span<const int32_t> records = walk.Next(j);
        sizes[static_cast<size_t>(j)] = values.Empty() ? 0.0 : IsBottom() ? 1.0 : distinct.Count(records, values);
      }
      break;
    }
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "");
  }
  return sizes;
}

double TTreeLevel::UserSize(int32_t index) {
  if (!UserSizeCalculated) {
    NUserSize = TMemoryMappedFileArray<double>(ComputeUserSizes(NoDependencyTracking));
    UserSizeCalculated = true;
  }
  return Covers(NUserSize, index) ? NUserSize[static_cast<uint64_t>(index)] : 1.0;
}

double TTreeLevel::CheckedUserSize(int32_t index) const {
  LU_ASSERT(UserSizeCalculated);
  return Covers(NUserSize, index) ? NUserSize[static_cast<uint64_t>(index)] : 1.0;
}

std::pair<double, int32_t> TTreeLevel::SumAttributeOverRecords(int32_t index, const TTableItem* attribute) const {
  if (attribute == nullptr) return {0.0, 0};
  return SumOver(NodeRecords(index), TAttributeValues{*attribute});
}

double TTreeLevel::AverageAttributeOverRecords(int32_t index, const TTableItem* attribute) const {
  return Average(SumAttributeOverRecords(index, attribute));
}

double TTreeLevel::CategorySize(int32_t index) {
  std::optional<TCategorySizes> cache;
  return CategorySizeOf(*this, index, cache);
}

void TTreeLevel::UpdateRenderSizes(const TDependencyCallback& callback) {
  if (Down == nullptr) return;
  Down->UpdateRenderSizes(callback);

  NChildrenRenderSize.SetLength(static_cast<uint64_t>(LevelNodesCount));
  double* childrenSizes = NChildrenRenderSize.WritableData();
  for (int32_t j = 0; j < LevelNodesCount; ++j) {
    CheckCanceledAt(j);
    const int32_t first = NFirstChild[static_cast<uint64_t>(j)];
    double sum = 0;
    for (int32_t c = first; c < first + NChildCount[static_cast<uint64_t>(j)]; ++c) sum += Down->AbsRenderSize(c);
    childrenSizes[j] = sum;
  }

  if (HasConstantRenderSizes(*this)) {
    NRenderSize.SetLength(0);
    return;
  }
  NRenderSize.SetLength(static_cast<uint64_t>(LevelNodesCount));
  double* sizes = NRenderSize.WritableData();
  std::optional<TCategorySizes> categories;
  for (int32_t j = 0; j < LevelNodesCount; ++j) {
    CheckCanceledAt(j);
    switch (SizeMethod.ToInt()) {
      case smSumOfChildren:
        sizes[j] = childrenSizes[j];
        break;
      case smNumberOfChildren:
        sizes[j] = NChildCount[static_cast<uint64_t>(j)];
        break;
      case smCategorySize:
        sizes[j] = DivisionAttribute != nullptr ? CategorySizeOf(*this, j, categories) : UserSize(j);
        break;
      case smExpression:
        // 1 without an expression or when it fails, -1 for a value that is not a number.
        sizes[j] = EvaluateNodeNumber(j, SizeExpressionObj.get(), &callback);
        break;
      default:
        sizes[j] = UserSize(j);
    }
  }
}

void TTreeLevel::ComputeDownMinMax(const TDependencyCallback&) {
  LU_ASSERT_REPORT(Down != nullptr, "Down", __LINE__, "");
  DownMinMaxCalculated = true;
  // A cancelled computation must be repeated, not taken for done.
  bool finished = false;
  const auto unfinished = lu::on_leave([&] {
    if (!finished) DownMinMaxCalculated = false;
  });
  DownMaxValue = 0;
  DownMinValue = 0;
  TTreeLevel& down = *Down;
  const int32_t n = down.LevelNodesCount;
  if (down.DivideMethod == divWaterfall) {
    double running = 0;
    for (int32_t i = 0; i < n; ++i) {
      CheckCanceledAt(i);
      running += down.UserSize(i);
      DownMaxValue = std::max(DownMaxValue, running);
      DownMinValue = std::min(DownMinValue, running);
    }
  } else if (down.DivideMethod == divGanttChart) {
    DownMaxEnd = 0;
    DownMinStart = 2147483647.0;
    if (down.DivisionAttribute != nullptr && IsTimeType(down.DivisionAttribute->DataType())) {
      for (int32_t i = 0; i < n; ++i) {
        CheckCanceledAt(i);
        const TValueIndex v = DivisionValueIndex(down, i);
        if (v < 0) continue;
        const double start = down.DivisionAttribute->NumericValue(v);
        DownMinStart = std::min(DownMinStart, start);
        DownMaxEnd = std::max(DownMaxEnd, start + down.UserSize(i));
      }
    }
  } else if (!down.ChildrenHidden) {
    for (int32_t i = 0; i < n; ++i) {
      CheckCanceledAt(i);
      const double size = down.UserSize(i);
      DownMaxValue = std::max(DownMaxValue, size);
      DownMinValue = std::min(DownMinValue, size);
    }
  }
  const auto extents = [n](const TMemoryMappedFileArray<float>& array) {
    return std::span<const float>(array.data(), std::min<uint64_t>(array.size(), static_cast<uint64_t>(n)));
  };
  for (const float extent : extents(down.NMinExtent)) DownMinValue = std::min<double>(DownMinValue, extent);
  for (const float extent : extents(down.NMaxExtent)) DownMaxValue = std::max<double>(DownMaxValue, extent);
  finished = true;
}

}  // namespace DudizezAzevoz

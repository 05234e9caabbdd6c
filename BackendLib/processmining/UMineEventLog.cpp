#include "processmining/UMineEventLog.h"

#include "UAssert.h"
#include "lu/fmix64.h"
#include "processmining/UMinerWorkspace.h"
#include "service/UProfileTiming.h"
#include "storage/arrays/UHugePages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>

namespace DudizezAzevoz {

namespace {

// NaN is not 0, so it belongs.
bool Belongs(std::span<const double> values, int32_t record, const char* name) {
  LU_ASSERT_REPORT(!values.empty(), name, __LINE__, "");
  return values[static_cast<std::size_t>(record)] != 0.0;
}

// The case blocks of the sort by case: about this many events each, so that a block's events stay
// in the core's own cache while it is put in order, and at most this many blocks, whose write
// positions stay in the nearest cache while the events are packed into them.
constexpr int64_t BlockEvents = 32768;
constexpr int64_t MaxBlocks = 1024;
// A case's place within its block, shifted left by 2 beside an event's flags, fits 16 bits.
constexpr int32_t MaxCaseBlockShift = 14;
static_assert((int64_t{1} << (MaxCaseBlockShift + 2)) - 1 <= std::numeric_limits<uint16_t>::max());

// The case value indexes per block, as a power of two: from the records per case, within the
// bounds above.
int32_t CaseBlockShiftOf(int32_t recordCount, int32_t caseCount) {
  const int64_t cases = std::max<int64_t>(caseCount, 1);
  const int64_t perBlock = std::max<int64_t>(1, BlockEvents * cases / std::max<int64_t>(recordCount, 1));
  int32_t shift = 0;
  while ((int64_t{2} << shift) <= perBlock) ++shift;
  while ((cases >> shift) >= MaxBlocks) ++shift;
  return std::clamp(shift, 8, MaxCaseBlockShift);
}

// Room for n values in an empty list that the run fills and hands over with its result: the
// recycled list of the last result when it holds them and not much more (a small result keeps no
// large block), otherwise new memory on huge pages, a fault per 2 MB instead of one per 4 KB.
template <typename T>
void ReserveFresh(std::vector<T>& values, std::vector<T>& recycled, std::size_t n) {
  std::vector<T> reused;
  reused.swap(recycled);
  if (reused.capacity() >= n && reused.capacity() <= 2 * n + 4096) {
    reused.clear();
    values.swap(reused);
    return;
  }
  values.reserve(n);
  AdviseHugePages(values.data(), values.capacity() * sizeof(T));
}
// n entries in a list that the run writes in full and hands over with its result, as ReserveFresh
// finds room; the entries of a recycled list stay until written, so that only growth is zeroed.
template <typename T>
void SizeFresh(std::vector<T>& values, std::vector<T>& recycled, std::size_t n) {
  if (recycled.capacity() >= n && recycled.capacity() <= 2 * n + 4096) {
    values.swap(recycled);
    recycled = std::vector<T>();
  } else if (values.capacity() < n) {
    ReserveFresh(values, recycled, n);
  }
  values.resize(n);
}
constexpr int32_t IncludedFlag = 1;
constexpr int32_t CleanFlag = 2;

// The workspace's column of the sorted events' activities, in the width of TActivity: 16 bits
// where every activity value index fits them, which halves the room of the widest working column.
template <typename TActivity>
TUnsetVector<TActivity>& ActivityColumnOf(TMinerWorkspace& ws) {
  if constexpr (std::is_same_v<TActivity, int16_t>) {
    return ws.NarrowActivities;
  } else {
    static_assert(std::is_same_v<TActivity, int32_t>);
    return ws.Activities;
  }
}

// The case-and-flags entries of the sort by case blocks, 16 bits each in the bytes of the workspace's
// shared room, which the variation table takes over once the blocks are in order.
void StoreCaseAndFlags(unsigned char* entries, std::size_t p, uint16_t value) {
  std::memcpy(entries + p * sizeof value, &value, sizeof value);
}
uint16_t LoadCaseAndFlags(const unsigned char* entries, std::size_t p) {
  uint16_t value = 0;
  std::memcpy(&value, entries + p * sizeof value, sizeof value);
  return value;
}

// The sorted columns while they are built; Activities, Clean and CaseAndFlags are the workspace's,
// not kept. Records, Activities, Timestamps and Clean hold the included events from their read on
// (Clean their flags until the order within cases), put in order by case, then within each case,
// in place. Clean stays empty without a selection filter: then every included event is clean.
template <typename TActivity>
struct TSortedColumns {
  std::vector<int32_t> Records;
  TUnsetVector<TActivity>& Activities;
  std::vector<int32_t> Timestamps;
  std::vector<int32_t> TimestampStarts;
  std::vector<int32_t> Sizes;
  // Per case with events, in sorted order: the case with where its events start; put in variation
  // order in place and kept.
  std::vector<TCase> Cases;
  TUnsetVector<uint8_t>& Clean;
  // While the events are put in order by case block (a table not in case order): the case's place
  // within its block shifted left by 2, the event's flags in the low bits.
  TUnsetVector<uint64_t>& CaseAndFlags;
  const bool KeepsClean;

  // The last result's lists that the kept columns fill again.
  TRecycledEventLogLists& Recycled;

  // The workspace's columns keep their length from the last run until the sort sets it, so that
  // sizing them zeroes no more than new room.
  TSortedColumns(TMinerWorkspace& ws, bool keepsClean)
      : Activities(ActivityColumnOf<TActivity>(ws)),
        Clean(ws.Clean),
        CaseAndFlags(ws.SharedRoom),
        KeepsClean(keepsClean),
        Recycled(ws.Recycled) {}
  // Room for n events in the workspace's columns, which are written before they are read.
  void SizeWorkColumns(std::size_t n) {
    ReserveKept(Activities, n);
    Activities.resize(n);
    if (KeepsClean) {
      ReserveKept(Clean, n);
      Clean.resize(n);
    }
  }
  // Room for up to n events, which the read in case order sizes Records and Timestamps for stretch
  // by stretch: room that it leaves unused is never touched.
  void ReserveForEvents(std::size_t n) {
    ReserveFresh(Records, Recycled.SortedCases, n);
    ReserveFresh(Timestamps, Recycled.SortedTimestamps, n);
    SizeWorkColumns(n);
  }
  // Room for n events in the columns that the sort by case fills.
  void SizeForEvents(std::size_t n) {
    SizeFresh(Records, Recycled.SortedCases, n);
    SizeFresh(Timestamps, Recycled.SortedTimestamps, n);
    SizeWorkColumns(n);
  }
  void Resize(std::size_t n, bool hasStart, bool hasSize) {
    Records.resize(n);
    Activities.resize(n);
    Timestamps.resize(n);
    TimestampStarts.resize(hasStart ? n : 0);
    Sizes.resize(hasSize ? n : 0);
    Clean.resize(KeepsClean ? n : 0);
  }
  // Room for n events in the columns that only the ordering within cases fills.
  void SizeForOrdered(std::size_t n, bool hasStart, bool hasSize) {
    if (hasStart) SizeFresh(TimestampStarts, Recycled.SortedTimestampStarts, n);
    if (hasSize) SizeFresh(Sizes, Recycled.SortedSizes, n);
  }
  void Move(std::size_t to, std::size_t from) {
    Records[to] = Records[from];
    Activities[to] = Activities[from];
    Timestamps[to] = Timestamps[from];
    if (KeepsClean) Clean[to] = Clean[from];
    if (!TimestampStarts.empty()) TimestampStarts[to] = TimestampStarts[from];
    if (!Sizes.empty()) Sizes[to] = Sizes[from];
  }
};

// The passes over every record read the columns in stretches of this many records, unpacked into
// buffers that stay in the core's own cache.
constexpr int32_t StretchRecords = 2048;
using TStretchBuffer = std::array<int32_t, StretchRecords>;

// The place of each index 0 .. keys.size() - 1 in their stable counting sort by key (0 ..
// bucketCount - 1).
void CountingPlaces(std::span<const int32_t> keys, std::size_t bucketCount, std::vector<int64_t>& start,
                    std::vector<int32_t>& places) {
  start.assign(bucketCount + 1, 0);
  for (const int32_t k : keys) ++start[static_cast<std::size_t>(k) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  ReserveKept(places, keys.size());
  places.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    places[i] = static_cast<int32_t>(start[static_cast<std::size_t>(keys[i])]++);
  }
}

// Moves each value to its place (values[i] to places[i]) a cycle at a time, without a second list;
// the places are used up.
template <typename T>
void MoveToPlaces(T* values, std::vector<int32_t>& places) {
  for (std::size_t i = 0; i < places.size(); ++i) {
    while (static_cast<std::size_t>(places[i]) != i) {
      const auto j = static_cast<std::size_t>(places[i]);
      std::swap(values[i], values[j]);
      std::swap(places[i], places[j]);
    }
  }
}

// What one mining run reads, and the room it works in.
struct TMineInputs {
  const TEventLogColumns& Columns;
  const TCaseSetAttributes& CaseSets;
  std::span<const int16_t> Filtered;
  const TEventLogSelection* RecordsItem;
  const TMineEventLogOptions& Options;
  TMinerWorkspace& Workspace;

  bool HasStart() const { return Columns.TimestampStart.Exists; }
  bool HasSize() const { return Columns.Size.Exists; }
  int32_t CaseCount() const { return Columns.CaseId.UniqueValueCount; }
  int32_t ActivityCount() const { return Columns.Activity.UniqueValueCount; }
};

// Per case value index: whether some event of the case passes the dashboard's filters, one bit each
// so that the table stays in the cache while records come in random case order; and, for the
// compare reference, whether the reference set pulled the case in.
struct TCaseMarks {
  std::vector<uint64_t> Passed;
  TValueIndexedVector<uint8_t> PulledIn;
};

// The events that pass the filters, before the sort.
struct TIncludedEvents {
  // Included events per block of 1 << BlockShift case value indexes, block b's at b + 1: the
  // counts of the read, their running sums once the events are packed.
  std::vector<int32_t>& BlockStart;
  std::size_t BlockCount = 0;
  int32_t BlockShift = MaxCaseBlockShift;
  // Whether an included event is shown under the compare mode's choice of sets.
  bool AnyShown = false;
  // Whether the included events came in case order (a table sorted by case): then the read packed
  // them, which sorted them by case, and counted each case's start.
  bool InCaseOrder = false;

  explicit TIncludedEvents(TMinerWorkspace& ws) : BlockStart(ws.BlockStart) {}
};

void CheckColumn(const TEventLogColumn& column, int32_t recordCount) {
  LU_ASSERT_MSG(!column.Exists || column.RecordCount() == static_cast<std::size_t>(recordCount),
                "An event-log column has one value index per record.");
}

void CheckInputs(const TMineInputs& in) {
  const TEventLogColumns& columns = in.Columns;
  LU_ASSERT(columns.CaseId.Exists && columns.Activity.Exists && columns.Timestamp.Exists);
  const int32_t recordCount = columns.RecordCount;
  for (const TEventLogColumn* c : {&columns.CaseId, &columns.Timestamp, &columns.TimestampStart, &columns.Activity,
                                   &columns.Size, &columns.EventOrder}) {
    CheckColumn(*c, recordCount);
  }
  LU_ASSERT(in.Filtered.size() == static_cast<std::size_t>(recordCount));
  const auto fits = [recordCount](std::span<const uint8_t> bytes) {
    return bytes.empty() || bytes.size() == static_cast<std::size_t>(recordCount);
  };
  LU_ASSERT(!in.RecordsItem || (fits(in.RecordsItem->Selected) && fits(in.RecordsItem->SelectionFiltered)));
}

void CreateCaseMarks(const TMineInputs& in, TCaseMarks& marks) {
  const int32_t caseCount = in.CaseCount();
  marks.Passed.assign(static_cast<std::size_t>(caseCount) / 64 + 1, 0);
  marks.PulledIn = TValueIndexedVector<uint8_t>(in.Options.IsCompareRef ? caseCount : 0, 0);
}

// The test of a record against the dashboard's filters, the selection and the colour mode. The
// read makes it, and the packing of a table not in case order makes it again, so that no byte per
// record is kept between the two passes.
class TRecordTest {
 public:
  explicit TRecordTest(const TMineInputs& in)
      : FFiltered(in.Filtered.data()),
        FCaseSets(in.CaseSets),
        // Empty byte lists: every record selected, none excluded by a selection filter.
        FSelected(in.RecordsItem && !in.RecordsItem->Selected.empty() ? in.RecordsItem->Selected.data() : nullptr),
        FSelectionFiltered(in.RecordsItem && !in.RecordsItem->SelectionFiltered.empty()
                               ? in.RecordsItem->SelectionFiltered.data()
                               : nullptr),
        FIsCompareRef(in.Options.IsCompareRef),
        FIsCompare(in.RecordsItem && in.Options.IsCompare) {}

  // Whether the record has a case and a timestamp and passes the dashboard's filters, or is an event
  // of a compare reference's case, which the reference takes whatever the filters leave.
  bool Passes(int32_t r, int32_t c, int32_t timestamp) const {
    return c >= 0 && timestamp >= 0 && (PassesFilters(r) || PulledInByReference(r));
  }
  bool PassesFilters(int32_t r) const { return FFiltered[static_cast<std::size_t>(r)] == 0; }
  // The flags of a record that passes: 0 when the selection or the colour mode leaves it out, else
  // IncludedFlag, with CleanFlag when no selection filter excludes it. pulledIn tells that only the
  // compare reference's set takes it in.
  uint8_t Flags(int32_t r, bool& pulledIn) const {
    pulledIn = false;
    if (!PassesFilters(r) || (FSelected && FSelected[r] == 0)) {
      if (!PulledInByReference(r)) return 0;
      pulledIn = true;
    } else if (FIsCompare && !FCaseSets.IsProcessA(r) && !FCaseSets.IsProcessB(r)) {
      return 0;
    }
    // Clean: neither the dashboard's filters nor a selection filter exclude it. A compare reference
    // pulls in records the filters exclude.
    const bool clean = PassesFilters(r) && !(FSelectionFiltered && FSelectionFiltered[r] != 0);
    return static_cast<uint8_t>(IncludedFlag | (clean ? CleanFlag : 0));
  }
  // Whether some event may be unclean: without selection filters or a compare reference, every
  // included one is clean.
  bool MayBeUnclean() const { return FSelectionFiltered != nullptr || FIsCompareRef; }
  bool PulledInByReference(int32_t r) const { return FIsCompareRef && FCaseSets.IsHighlightReference(r); }

 private:
  const int16_t* FFiltered;
  const TCaseSetAttributes& FCaseSets;
  const uint8_t* FSelected;
  const uint8_t* FSelectionFiltered;
  bool FIsCompareRef;
  bool FIsCompare;
};

// Marks the cases with a record that passes the dashboard's filters, and counts the included
// events per case block. Packing (a table in case order, as far as it has read): packs the included
// events one after another instead, which is their order by case, and counts each case's events;
// gives up, returning false, at the first included event of an earlier case than the one before.
// What it counted until then the pass without packing counts again.
template <bool Packing, typename TActivity>
bool ReadEventLogPass(const TMineInputs& in, TCaseMarks& marks, TIncludedEvents& included,
                      TSortedColumns<TActivity>& sorted, TMinedEventLog& result) {
  const int32_t recordCount = in.Columns.RecordCount;
  const int32_t caseCount = in.CaseCount();
  const bool hasStart = in.HasStart();
  const bool hasSize = in.HasSize();
  const TCaseSetAttributes& caseSetAttributes = in.CaseSets;
  const TRecordTest test(in);
  const TEventLogColumn& caseColumn = in.Columns.CaseId;
  const TEventLogColumn& timestampColumn = in.Columns.Timestamp;
  const TEventLogColumn& activityColumn = in.Columns.Activity;

  // Room for every record in the sorted columns, which the packed events go straight into.
  std::vector<int32_t>& caseStart = in.Workspace.CaseStart;
  if constexpr (Packing) {
    sorted.ReserveForEvents(static_cast<std::size_t>(recordCount));
    ReserveKept(caseStart, static_cast<std::size_t>(caseCount) + 1);
    caseStart.assign(static_cast<std::size_t>(caseCount) + 1, 0);
  }
  std::vector<int32_t>& packedRecords = sorted.Records;
  std::vector<int32_t>& packedTimestamps = sorted.Timestamps;
  TActivity* const packedActivities = sorted.Activities.data();
  uint8_t* const packedFlags = sorted.Clean.data();
  const bool keepsFlags = sorted.KeepsClean;
  int32_t* const caseCounts = caseStart.data() + 1;
  std::size_t packedCount = 0;
  LU_ASSERT_MSG(caseCount < (1 << 29), "A case value index fits beside the event flags.");
  included.BlockShift = CaseBlockShiftOf(recordCount, caseCount);
  const int32_t blockShift = included.BlockShift;
  included.BlockCount = static_cast<std::size_t>(caseCount >> blockShift) + 1;
  included.BlockStart.assign(included.BlockCount + 1, 0);
  // Raw arrays: a byte store could alias a vector's own pointers and force their reload.
  int32_t* const blockStart = included.BlockStart.data();
  uint64_t* const casePassed = marks.Passed.data();
  bool anyShown = false;
  int32_t lastCase = 0;
  const bool limitShown = in.Options.IsCompare && in.Options.ShowAB != pgabShowBoth;
  TStretchBuffer caseBuffer, timestampBuffer, activityBuffer;
  for (int32_t s = 0; s < recordCount; s += StretchRecords) {
    const int32_t m = std::min(StretchRecords, recordCount - s);
    const int32_t* const caseIds = caseColumn.Stretch(s, m, caseBuffer.data());
    const int32_t* const timestamps = timestampColumn.Stretch(s, m, timestampBuffer.data());
    const int32_t* const activities = Packing ? activityColumn.Stretch(s, m, activityBuffer.data()) : nullptr;
    // Room for the stretch's events: entries past the last included one are never written.
    if constexpr (Packing) {
      packedRecords.resize(packedCount + static_cast<std::size_t>(m));
      packedTimestamps.resize(packedCount + static_cast<std::size_t>(m));
    }
    int32_t* const recordsOut = packedRecords.data();
    int32_t* const timestampsOut = packedTimestamps.data();
    for (int32_t j = 0; j < m; ++j) {
      const int32_t r = s + j;
      const int32_t c = caseIds[j];
      if (!test.Passes(r, c, timestamps[j])) continue;
      LU_ASSERT_MSG(c < caseCount, "A case value index lies within the attribute's values.");
      if (test.PassesFilters(r)) casePassed[static_cast<std::size_t>(c) >> 6] |= uint64_t{1} << (c & 63);
      bool pulledIn = false;
      const uint8_t flags = test.Flags(r, pulledIn);
      if (flags == 0) continue;
      if (pulledIn) marks.PulledIn[c] = 1;
      if constexpr (Packing) {
        if (c < lastCase) return false;
        lastCase = c;
        ++caseCounts[c];
        recordsOut[packedCount] = r;
        timestampsOut[packedCount] = timestamps[j];
        packedActivities[packedCount] = static_cast<TActivity>(activities[j]);
        if (keepsFlags) packedFlags[packedCount] = flags;
        ++packedCount;
      } else {
        ++blockStart[static_cast<std::size_t>(c >> blockShift) + 1];
      }
      if (!anyShown) {
        anyShown = !limitShown ||
                   (in.Options.ShowAB == pgabShowA ? caseSetAttributes.IsProcessA(r) : caseSetAttributes.IsProcessB(r));
      }
      if (!result.MinedCasesHasValidTimestampStart && hasStart && in.Columns.TimestampStart.At(r) >= 0) {
        result.MinedCasesHasValidTimestampStart = true;
      }
      if (!result.HasValidSizeAttr && hasSize && in.Columns.Size.At(r) >= 0) result.HasValidSizeAttr = true;
    }
  }
  included.AnyShown = anyShown;
  if constexpr (Packing) {
    packedRecords.resize(packedCount);
    packedTimestamps.resize(packedCount);
    std::partial_sum(caseStart.begin(), caseStart.end(), caseStart.begin());
  }
  return true;
}

// The read of the event log: packing while the table is in case order, else counting.
template <typename TActivity>
void ReadEventLog(const TMineInputs& in, TCaseMarks& marks, TIncludedEvents& included,
                  TSortedColumns<TActivity>& sorted, TMinedEventLog& result) {
  included.InCaseOrder = ReadEventLogPass<true>(in, marks, included, sorted, result);
  if (!included.InCaseOrder) ReadEventLogPass<false>(in, marks, included, sorted, result);
}

// The included events into the blocks, whose few write positions stay in the cache, in table
// order, each with its case's place within the block and its flags.
template <typename TActivity>
void PackIntoBlocks(const TMineInputs& in, TIncludedEvents& included, TSortedColumns<TActivity>& sorted) {
  const int32_t recordCount = in.Columns.RecordCount;
  const int32_t blockShift = included.BlockShift;
  const int32_t caseInBlock = (int32_t{1} << blockShift) - 1;
  std::vector<int32_t>& blockStart = included.BlockStart;
  std::partial_sum(blockStart.begin(), blockStart.end(), blockStart.begin());
  sorted.SizeForEvents(static_cast<std::size_t>(blockStart.back()));
  // Four entries to a word; nothing kept from before.
  const std::size_t words = (static_cast<std::size_t>(blockStart.back()) + 3) / 4;
  sorted.CaseAndFlags.clear();
  ReserveKept(sorted.CaseAndFlags, words);
  sorted.CaseAndFlags.resize(words);
  std::vector<int32_t> next(blockStart.begin(), blockStart.end() - 1);
  const TRecordTest test(in);
  int32_t* const packedRecords = sorted.Records.data();
  TActivity* const packedActivities = sorted.Activities.data();
  int32_t* const packedTimestamps = sorted.Timestamps.data();
  auto* const packedCases = reinterpret_cast<unsigned char*>(sorted.CaseAndFlags.data());
  TStretchBuffer caseBuffer, timestampBuffer, activityBuffer;
  for (int32_t s = 0; s < recordCount; s += StretchRecords) {
    const int32_t m = std::min(StretchRecords, recordCount - s);
    const int32_t* const caseIds = in.Columns.CaseId.Stretch(s, m, caseBuffer.data());
    const int32_t* const activities = in.Columns.Activity.Stretch(s, m, activityBuffer.data());
    const int32_t* const timestamps = in.Columns.Timestamp.Stretch(s, m, timestampBuffer.data());
    for (int32_t j = 0; j < m; ++j) {
      const int32_t r = s + j;
      const int32_t c = caseIds[j];
      if (!test.Passes(r, c, timestamps[j])) continue;
      bool pulledIn = false;
      const uint8_t flags = test.Flags(r, pulledIn);
      if (flags == 0) continue;
      const auto p = static_cast<std::size_t>(next[static_cast<std::size_t>(c >> blockShift)]++);
      packedRecords[p] = r;
      packedActivities[p] = static_cast<TActivity>(activities[j]);
      packedTimestamps[p] = timestamps[j];
      StoreCaseAndFlags(packedCases, p, static_cast<uint16_t>(((c & caseInBlock) << 2) | flags));
    }
  }
}

// Within each block by case, whose counters stay in the cache; table order kept. caseStart gets
// where each case's events start, and their end at the back.
template <typename TActivity>
void OrderBlocksByCase(const TIncludedEvents& included, int32_t caseCount, TSortedColumns<TActivity>& sorted,
                       TMinerWorkspace& ws) {
  std::vector<int32_t>& caseStart = ws.CaseStart;
  const std::vector<int32_t>& blockStart = included.BlockStart;
  ReserveKept(caseStart, static_cast<std::size_t>(caseCount) + 1);
  caseStart.assign(static_cast<std::size_t>(caseCount) + 1, 0);
  std::vector<TPackedEvent>& block = ws.Block;
  std::vector<int32_t>& counts = ws.BlockCounts;
  int32_t* const records = sorted.Records.data();
  TActivity* const activities = sorted.Activities.data();
  int32_t* const timestamps = sorted.Timestamps.data();
  const auto* const cases = reinterpret_cast<const unsigned char*>(sorted.CaseAndFlags.data());
  uint8_t* const flags = sorted.Clean.data();
  const bool keepsFlags = sorted.KeepsClean;
  for (std::size_t b = 0; b < included.BlockCount; ++b) {
    const int32_t first = blockStart[b];
    const int32_t last = blockStart[b + 1];
    const auto firstCase = static_cast<int32_t>(b << included.BlockShift);
    const int32_t caseTotal = std::min(caseCount - firstCase, int32_t{1} << included.BlockShift);
    if (caseTotal <= 0) continue;
    counts.assign(static_cast<std::size_t>(caseTotal) + 1, 0);
    block.resize(static_cast<std::size_t>(last - first));
    for (int32_t p = first; p < last; ++p) {
      const auto q = static_cast<std::size_t>(p);
      const uint16_t caseAndFlags = LoadCaseAndFlags(cases, q);
      block[q - static_cast<std::size_t>(first)] = {records[q], activities[q], timestamps[q], caseAndFlags};
      ++counts[static_cast<std::size_t>(caseAndFlags >> 2) + 1];
    }
    counts[0] = first;
    std::partial_sum(counts.begin(), counts.end(), counts.begin());
    std::copy(counts.begin(), counts.end() - 1, caseStart.begin() + firstCase);
    for (const TPackedEvent& e : block) {
      const auto q = static_cast<std::size_t>(counts[static_cast<std::size_t>(e.CaseAndFlags >> 2)]++);
      records[q] = e.Record;
      activities[q] = static_cast<TActivity>(e.Activity);
      timestamps[q] = e.Timestamp;
      if (keepsFlags) flags[q] = static_cast<uint8_t>(e.CaseAndFlags & 3);
    }
  }
  caseStart.back() = blockStart.back();
}

// A case's events, in record order, by the other keys, in place. Records are unique, so they break
// ties for a long case's unstable sort: the order of a stable sort, without its buffer. For logs
// with a timestamp start or an event order; by the timestamp alone, the keys of SortCase serve.
void SortCaseByAllKeys(const TEventLogColumns& columns, TPackedEvent* first, TPackedEvent* last) {
  const TEventLogColumn& starts = columns.TimestampStart;
  const TEventLogColumn& eventOrders = columns.EventOrder;
  auto less = [&](const TPackedEvent& x, const TPackedEvent& y) {
    if (x.Timestamp != y.Timestamp) return x.Timestamp < y.Timestamp;
    if (starts.Exists) {
      const int32_t a = starts.At(x.Record), b = starts.At(y.Record);
      if (a != b) return a < b;
    }
    if (eventOrders.Exists) {
      const int32_t a = eventOrders.At(x.Record), b = eventOrders.At(y.Record);
      if (a != b) return a < b;
    }
    return false;
  };
  if (last - first <= 32) {
    for (TPackedEvent* p = first + 1; p < last; ++p) {
      if (!less(*p, *(p - 1))) continue;
      const TPackedEvent e = *p;
      TPackedEvent* q = p;
      for (; q > first && less(e, *(q - 1)); --q) *q = *(q - 1);
      *q = e;
    }
    return;
  }
  std::sort(first, last, [&less](const TPackedEvent& x, const TPackedEvent& y) {
    if (less(x, y)) return true;
    if (less(y, x)) return false;
    return x.Record < y.Record;
  });
}

// Whether the events of a case are ordered by their timestamp alone (then by record).
bool SortsByTimestampOnly(const TEventLogColumns& columns) {
  return !columns.TimestampStart.Exists && !columns.EventOrder.Exists;
}

// The case's events by timestamp, then by position, which within a case is record order, as
// positions into order. A short case ranks each event by counting the events before it, a loop
// without branches where an insertion sort mispredicts on nearly every event of a log in random
// table order; a long one sorts 64-bit keys (timestamp above, position below), which are unique,
// so that the unstable sort gives the stable order.
constexpr int32_t RankedCaseLength = 32;
void SortCase(const TPackedEvent* events, int32_t count, std::vector<uint64_t>& keys, int32_t* order) {
  if (count > RankedCaseLength) {
    if (keys.size() < static_cast<std::size_t>(count)) keys.resize(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      keys[static_cast<std::size_t>(i)] =
          (uint64_t{static_cast<uint32_t>(events[i].Timestamp) ^ 0x80000000u} << 32) | static_cast<uint32_t>(i);
    }
    std::sort(keys.begin(), keys.begin() + count);
    for (int32_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(keys[static_cast<std::size_t>(i)]);
    return;
  }
  // Events before the case in order: a sorted case (the usual one in a table in case order)
  // needs no ranks.
  int32_t sortedUpTo = 1;
  while (sortedUpTo < count && events[sortedUpTo - 1].Timestamp <= events[sortedUpTo].Timestamp) ++sortedUpTo;
  if (sortedUpTo == count) {
    for (int32_t i = 0; i < count; ++i) order[i] = i;
    return;
  }
  // Four events per vector, padded with a value above every timestamp, which no event counts; each
  // event j adds one to the rank of every event after it in the order.
  using TInt4 = int32_t __attribute__((vector_size(16)));
  constexpr int32_t Lanes = 4;
  TInt4 times[RankedCaseLength / Lanes];
  TInt4 positions[RankedCaseLength / Lanes];
  TInt4 ranks[RankedCaseLength / Lanes];
  const int32_t vectors = (count + Lanes - 1) / Lanes;
  for (int32_t k = 0; k < vectors; ++k) {
    for (int32_t l = 0; l < Lanes; ++l) {
      const int32_t i = k * Lanes + l;
      times[k][l] = i < count ? events[i].Timestamp : std::numeric_limits<int32_t>::max();
      positions[k][l] = i;
    }
    ranks[k] = TInt4{0, 0, 0, 0};
  }
  for (int32_t j = 0; j < count; ++j) {
    const int32_t t = events[j].Timestamp;
    for (int32_t k = 0; k < vectors; ++k) {
      // Comparisons give -1 for true.
      ranks[k] -= (times[k] > t) | ((times[k] == t) & (positions[k] > j));
    }
  }
  for (int32_t i = 0; i < count; ++i) order[ranks[i / Lanes][i % Lanes]] = i;
}

// The hash of a case's activity sequence, built while its events are put in order.
constexpr uint64_t SequenceSeed = 0x9e3779b97f4a7c15ULL;
uint64_t MixActivity(uint64_t h, int32_t activity) {
  return (h ^ static_cast<uint32_t>(activity)) * 0x100000001b3ULL + (h >> 29);
}

// Without a records item a run of one activity within a case keeps its first event; the
// comparison is with the last event kept, since excluded events are not ordered at all. Each case
// with events is listed with its sequence's hash, so that the grouping into variations needs no
// second pass over the events. Each case is put in order here while its events are in the cache:
// copied out, ordered (KeySort: by SortCase, else by every key) and written back from where the
// kept events of the cases before it end, which is never after where its own events began.
template <bool KeySort, typename TActivity>
void OrderWithinCases(const TMineInputs& in, TSortedColumns<TActivity>& sorted) {
  TMinerWorkspace& ws = in.Workspace;
  const std::vector<int32_t>& caseStart = ws.CaseStart;
  const bool hasStart = in.HasStart();
  const bool hasSize = in.HasSize();
  const bool collapseRuns = in.RecordsItem == nullptr;
  const TEventLogColumn& starts = in.Columns.TimestampStart;
  const TEventLogColumn& sizes = in.Columns.Size;
  // Every entry up to the kept events' end is written: no zeroing first. The columns may be
  // longer than their events.
  const auto eventCount = static_cast<std::size_t>(caseStart.back());
  sorted.SizeForOrdered(eventCount, hasStart, hasSize);
  // Appended: no zeroing pass first.
  ReserveFresh(sorted.Cases, ws.Recycled.AllVariationCases, caseStart.size());
  ReserveKept(ws.CaseHashes, caseStart.size());
  ws.CaseHashes.resize(caseStart.size());
  int32_t* const records = sorted.Records.data();
  TActivity* const activities = sorted.Activities.data();
  int32_t* const timestamps = sorted.Timestamps.data();
  // The events' flags until written back as whether they are clean.
  uint8_t* const clean = sorted.Clean.data();
  const bool keepsClean = sorted.KeepsClean;
  int32_t* const startsOut = sorted.TimestampStarts.data();
  int32_t* const sizesOut = sorted.Sizes.data();
  std::vector<uint64_t>& keys = ws.CaseKeys;
  int32_t order[RankedCaseLength];
  TPackedEvent shortCase[RankedCaseLength];
  std::vector<int32_t>& longOrder = ws.CaseOrderWithin;
  TUnsetVector<TPackedEvent>& longCase = ws.CaseEvents;
  std::size_t cases = 0;
  std::size_t q = 0;
  for (std::size_t c = 0; c + 1 < caseStart.size(); ++c) {
    if (caseStart[c] == caseStart[c + 1]) continue;
    const auto from = static_cast<std::size_t>(caseStart[c]);
    const int32_t count = caseStart[c + 1] - caseStart[c];
    TPackedEvent* caseEvents = shortCase;
    int32_t* caseOrder = order;
    if (count > RankedCaseLength) {
      if (longCase.size() < static_cast<std::size_t>(count)) longCase.resize(static_cast<std::size_t>(count));
      caseEvents = longCase.data();
      if constexpr (KeySort) {
        if (longOrder.size() < static_cast<std::size_t>(count)) longOrder.resize(static_cast<std::size_t>(count));
        caseOrder = longOrder.data();
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      const std::size_t p = from + static_cast<std::size_t>(i);
      caseEvents[i] = {records[p], activities[p], timestamps[p], keepsClean ? clean[p] : 0};
    }
    if constexpr (KeySort) {
      SortCase(caseEvents, count, keys, caseOrder);
    } else {
      SortCaseByAllKeys(in.Columns, caseEvents, caseEvents + count);
    }
    const std::size_t first = q;
    uint64_t hash = SequenceSeed;
    int32_t lastActivity = 0;
    for (int32_t i = 0; i < count; ++i) {
      const TPackedEvent& e = caseEvents[KeySort ? caseOrder[i] : i];
      if (collapseRuns) {
        // Against the last kept event, not the excluded one just before: that one would drop a valid
        // event after it, or split a run into a self loop that neither the log nor the filters hold.
        if (i > 0 && e.Activity == lastActivity) continue;
        lastActivity = e.Activity;
      }
      hash = MixActivity(hash, e.Activity);
      records[q] = e.Record;
      activities[q] = static_cast<TActivity>(e.Activity);
      timestamps[q] = e.Timestamp;
      if (keepsClean) clean[q] = (e.CaseAndFlags & CleanFlag) != 0 ? 1 : 0;
      if (hasStart) startsOut[q] = starts.At(e.Record);
      if (hasSize) sizesOut[q] = sizes.At(e.Record);
      ++q;
    }
    const auto length = static_cast<uint64_t>(q - first);
    sorted.Cases.push_back({static_cast<int32_t>(c), static_cast<int64_t>(first), 0});
    ws.CaseHashes[cases++] = lu::fmix64(hash ^ (length * SequenceSeed));
  }
  sorted.Resize(q, hasStart, hasSize);
  ws.CaseHashes.resize(cases);
}

// The order of the record sort (case, timestamp, timestamp start, event order, record) for the
// included events: a stable counting pass by case that carries each event's columns along, read
// in table order, then each case's few events put in order by the other keys and the record.
template <typename TActivity>
void SortRecords(const TMineInputs& in, TIncludedEvents& included, TSortedColumns<TActivity>& sorted) {
  if (!included.InCaseOrder) {
    PackIntoBlocks(in, included, sorted);
    OrderBlocksByCase(included, in.CaseCount(), sorted, in.Workspace);
  }
  if (SortsByTimestampOnly(in.Columns)) {
    OrderWithinCases<true>(in, sorted);
  } else {
    OrderWithinCases<false>(in, sorted);
  }
}

// Groups the cases by their activity sequence, variations in the order of their first case: an
// open-addressing table of (variation, hash) whose probes are asked for a few cases ahead, the
// hashes being known from the sort.
template <typename TActivity>
void ComputeUniqueVariations(const TSortedColumns<TActivity>& sorted, TMinerWorkspace& ws, TMinedEventLog& result) {
  constexpr uint64_t EmptySlot = ~uint64_t{0};
  constexpr std::size_t ProbesAhead = 8;
  const std::size_t caseTotal = sorted.Cases.size();
  const std::size_t m = sorted.Records.size();
  std::size_t slotCount = 64;
  while (slotCount < 2 * caseTotal) slotCount <<= 1;
  const std::size_t mask = slotCount - 1;
  // In the room the sort by case blocks is done with; nothing kept from before.
  ws.SharedRoom.clear();
  ReserveKept(ws.SharedRoom, slotCount);
  ws.SharedRoom.assign(slotCount, EmptySlot);
  uint64_t* const slots = ws.SharedRoom.data();
  const uint64_t* const hashes = ws.CaseHashes.data();
  const TActivity* const activities = sorted.Activities.data();
  // At most every case is its own variation; untouched room costs no memory.
  std::vector<TVariation> variations;
  ReserveFresh(variations, ws.Recycled.Variations, caseTotal);
  std::vector<int32_t> keys;
  ReserveFresh(keys, ws.Recycled.VariationActivities, m + caseTotal);
  ReserveKept(ws.CaseVariations, caseTotal);
  ws.CaseVariations.resize(caseTotal);
  const TCase* const cases = sorted.Cases.data();
  for (std::size_t i = 0; i < caseTotal; ++i) {
    if (i + ProbesAhead < caseTotal) __builtin_prefetch(&slots[(hashes[i + ProbesAhead] >> 32) & mask]);
    const auto start = static_cast<std::size_t>(cases[i].SortedRecordsIndex);
    const std::size_t end = i + 1 < caseTotal ? static_cast<std::size_t>(cases[i + 1].SortedRecordsIndex) : m;
    const std::size_t length = end - start;
    const uint64_t hash = hashes[i];
    const auto tag = static_cast<uint32_t>(hash);
    std::size_t s = (hash >> 32) & mask;
    uint64_t variation = 0;
    for (;; s = (s + 1) & mask) {
      const uint64_t slot = slots[s];
      if (slot == EmptySlot) {
        const auto offset = static_cast<int64_t>(keys.size());
        LU_ASSERT_MSG(offset < (int64_t{1} << 31), "The key vector holds at most 2^31 elements.");
        variation = variations.size();
        slots[s] = (variation << 32) | tag;
        keys.push_back(static_cast<int32_t>(length));
        keys.insert(keys.end(), activities + start, activities + end);
        variations.push_back({static_cast<int64_t>(length), offset, 0, 0});
        break;
      }
      if (static_cast<uint32_t>(slot) != tag) continue;
      const TVariation& v = variations[static_cast<std::size_t>(slot >> 32)];
      if (v.CaseLength == static_cast<int64_t>(length) &&
          std::equal(activities + start, activities + end, keys.data() + v.VariationActivitiesIndex + 1)) {
        variation = slot >> 32;
        break;
      }
    }
    ++variations[static_cast<std::size_t>(variation)].NumberOfCases;
    ws.CaseVariations[i] = static_cast<int32_t>(variation);
  }
  result.VariationActivities = MakeIntArray(std::move(keys));
  result.Variations = TMemoryMappedFileArray<TVariation>(std::move(variations));
}

// The cases per activity, and the activities that occur, mapped to 0, 1, ... in value-index order.
void BuildActivityCountsAndMap(int32_t activityCount, TMinedEventLog& result) {
  result.ActivityCounts = TValueIndexedVector<int32_t>(activityCount, 0);
  for (const TVariation& v : result.Variations) {
    for (const int32_t a : ActivitiesOfVariation(result.VariationActivities, v.VariationActivitiesIndex)) {
      result.ActivityCounts[a] += static_cast<int32_t>(v.NumberOfCases);
    }
  }
  result.ActivityMapReverse = TValueIndexedVector<int32_t>(activityCount, -1);
  for (int32_t a = -4; a < activityCount; ++a) {
    if (result.ActivityCounts[a] < 1) continue;
    result.ActivityMapReverse[a] = static_cast<int32_t>(result.ActivityMap.size());
    result.ActivityMap.push_back(a);
  }
}

// The activities of the most frequent variation (the first of equals), which the slider never
// removes; the slider's steps are the other mapped activities.
void ComputeInitialActivitySet(int32_t activityCount, TValueIndexedVector<uint8_t>& initial, TMinedEventLog& result) {
  int64_t maxVarIndex = -1;
  int64_t maxCases = 0;
  for (std::size_t v = 0; v < result.Variations.size(); ++v) {
    if (result.Variations.data()[v].NumberOfCases > maxCases) {
      maxCases = result.Variations.data()[v].NumberOfCases;
      maxVarIndex = static_cast<int64_t>(v);
    }
  }
  LU_ASSERT_REPORT(maxVarIndex >= 0, "maxVarIndex >= 0", __LINE__, "Could not find any variations.");
  initial = TValueIndexedVector<uint8_t>(activityCount, 0);
  int32_t initialSize = 0;
  for (const int32_t a : ActivitiesOfVariation(
           result.VariationActivities,
           result.Variations.data()[static_cast<std::size_t>(maxVarIndex)].VariationActivitiesIndex)) {
    if (initial[a] == 0) ++initialSize;
    initial[a] = 1;
  }
  result.ActivitySliderSteps = result.MappedActivityCount() - initialSize;
  LU_ASSERT_REPORT(result.ActivitySliderSteps >= 0, "result.ActivitySliderSteps >= 0", __LINE__,
                   "Number of steps can't be negative");
}

// The activities beyond the slider's share, least frequent first out (ties in value-index order);
// returns whether any is removed.
bool ComputeRemovedActivities(const TMinedEventLog& result, const TValueIndexedVector<uint8_t>& initial,
                              int32_t activityCount, int32_t percentage, TValueIndexedVector<uint8_t>& removed) {
  // The client sets the percentage: the product of two 32-bit numbers needs 64 bits.
  const auto keep = static_cast<int64_t>(
      std::llround(static_cast<double>(int64_t{result.ActivitySliderSteps} * percentage) / 100.0));
  removed = TValueIndexedVector<uint8_t>(activityCount, 0);
  bool anyRemoved = false;
  if (keep < result.ActivitySliderSteps) {
    std::vector<std::pair<int32_t, int32_t>> counts;
    for (int32_t a = 0; a < activityCount; ++a) {
      if (result.ActivityCounts[a] > 0 && initial[a] == 0) counts.emplace_back(a, result.ActivityCounts[a]);
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    // Special activities count as slider steps but never enter the list, so the list may be
    // shorter than keep: then nothing is removed.
    for (std::size_t i = static_cast<std::size_t>(std::max<int64_t>(keep, 0)); i < counts.size(); ++i) {
      removed[counts[i].first] = 1;
      anyRemoved = true;
    }
  }
  return anyRemoved;
}

// Drops the removed activities' events from the sorted columns and the variations; each case's
// start follows.
template <typename TActivity>
void ApplyActivitySliderFilter(const TValueIndexedVector<uint8_t>& removed, bool hasStart, bool hasSize,
                               TSortedColumns<TActivity>& sorted, TMinedEventLog& result) {
  std::vector<TCase>& cases = sorted.Cases;
  const std::size_t n = sorted.Records.size();
  // The case list stands in for a column of case ids per event: it has no length of its own to check.
  LU_ASSERT_REPORT(n == sorted.Activities.size(), "sortedRecords->Records().size() == sortedActivities->size()",
                   __LINE__, "Expecting sortedActivities to have the same size.");
  LU_ASSERT_REPORT(n == sorted.Timestamps.size(), "sortedRecords->Records().size() == sortedTimestampByCase->size()",
                   __LINE__, "Expecting sortedTimestampByCase to have the same size.");
  LU_ASSERT_REPORT(!hasSize || n == sorted.Sizes.size(),
                   "sortedRecords->Records().size() == sortedSizeAttrByCase->size()", __LINE__,
                   "Expecting sortedSizeAttrByCase to have an entry for every record.");
  LU_ASSERT_REPORT(!hasStart || n == sorted.TimestampStarts.size(),
                   "sortedRecords->Records().size() == sortedTimestampStartByCase->size()", __LINE__,
                   "Expecting sortedTimestampStartByCase to have an entry for every record.");
  std::size_t kept = 0;
  std::size_t nextCase = 0;
  for (std::size_t p = 0; p < n; ++p) {
    while (nextCase < cases.size() && cases[nextCase].SortedRecordsIndex == static_cast<int64_t>(p)) {
      cases[nextCase++].SortedRecordsIndex = static_cast<int64_t>(kept);
    }
    if (removed[sorted.Activities[p]] != 0) continue;
    sorted.Move(kept++, p);
  }
  sorted.Resize(kept, hasStart, hasSize);
  FilterVariationActivities(result.VariationActivities, removed, result.Variations);
}

// The variations by falling case count (ties in order of first case), each variation's cases
// together in their order; variations left without cases are dropped. Both lists are put in order
// in place, so that neither needs a second copy; the cases are handed to the result.
template <typename TActivity>
void SortVariationsAndCases(TMinerWorkspace& ws, TSortedColumns<TActivity>& sorted, TMinedEventLog& result) {
  TUnsetVector<int32_t>& caseVariation = ws.CaseVariations;
  const std::size_t variationCount = result.Variations.size();
  TVariation* vars = result.Variations.WritableData();
  int64_t maxCases = 0;
  for (std::size_t v = 0; v < variationCount; ++v) maxCases = std::max(maxCases, vars[v].NumberOfCases);
  // Every entry of the workspace's lists is written: no clearing first.
  std::vector<int32_t>& keysByCount = ws.VariationKeys;
  keysByCount.resize(variationCount);
  for (std::size_t v = 0; v < variationCount; ++v) {
    keysByCount[v] = static_cast<int32_t>(maxCases - vars[v].NumberOfCases);
  }
  std::vector<int32_t>& rank = ws.VariationRank;
  CountingPlaces(keysByCount, static_cast<std::size_t>(maxCases) + 1, ws.CountingStarts, rank);
  for (int32_t& v : caseVariation) v = rank[static_cast<std::size_t>(v)];
  MoveToPlaces(vars, rank);
  std::vector<int32_t>& casePlaces = ws.CasePlaces;
  CountingPlaces(caseVariation, variationCount, ws.CountingStarts, casePlaces);
  std::vector<TCase>& cases = sorted.Cases;
  MoveToPlaces(cases.data(), casePlaces);
  int64_t running = 0;
  std::size_t cut = variationCount;
  for (std::size_t i = 0; i < variationCount; ++i) {
    if (vars[i].NumberOfCases == 0) {
      cut = i;
      break;
    }
    vars[i].VariationCasesIndex = running;
    running += vars[i].NumberOfCases;
  }
  if (cut < variationCount) result.Variations.SetLength(cut);
  cases.resize(static_cast<std::size_t>(running));
  result.AllVariationCases = MakeCasesArray(std::move(cases));
}

// Per activity a record of it: the last in the order of the variations' cases that no selection
// filter excludes, else the activity's first. Read backwards, the first clean one found is the
// answer, so the walk ends once every mapped activity has one: with a few hundred activities, after
// a few cases instead of every event.
template <typename TActivity>
void DetermineAnyDataRecords(const TMineInputs& in, const TSortedColumns<TActivity>& sorted, TMinedEventLog& result) {
  TValueIndexedVector<int32_t>& any = result.ActivityToAnyDataRecord;
  TValueIndexedVector<uint8_t> found(in.ActivityCount(), 0);
  std::size_t missing = result.ActivityMap.size();
  const TCase* allCases = result.AllVariationCases.data();
  for (std::size_t vi = result.Variations.size(); vi-- > 0 && missing > 0;) {
    const TVariation& v = result.Variations.data()[vi];
    const auto acts = ActivitiesOfVariation(result.VariationActivities, v.VariationActivitiesIndex);
    LU_ASSERT_REPORT(static_cast<int64_t>(acts.size()) == v.CaseLength,
                     "variationActivities.size() == variation.CaseLength()", __LINE__, "");
    for (int64_t ci = v.VariationCasesIndex + v.NumberOfCases; ci-- > v.VariationCasesIndex && missing > 0;) {
      for (std::size_t k = acts.size(); k-- > 0;) {
        const int32_t a = acts[k];
        if (found[a] != 0) continue;
        const auto p = static_cast<std::size_t>(allCases[ci].SortedRecordsIndex) + k;
        // A clean record: one the dashboard's filters and the selection filters leave.
        any[a] = sorted.Records[p];
        if (!sorted.KeepsClean || sorted.Clean[p] != 0) {
          found[a] = 1;
          --missing;
        }
      }
    }
  }
}

// Per case the sets it belongs to, by its first event; only colour modes that mark sets have any.
template <typename TActivity>
void DetermineCaseSets(const TMineInputs& in, const TSortedColumns<TActivity>& sorted, const TCaseMarks& marks,
                       TMinedEventLog& result) {
  const bool isHighlight = in.Options.IsHighlight;
  const bool isCompareRef = in.Options.IsCompareRef;
  const bool isCompare = in.Options.IsCompare;
  if (!isHighlight && !isCompareRef && !isCompare) return;
  const TCaseSetAttributes& caseSetAttributes = in.CaseSets;
  TCase* allCases = result.AllVariationCases.WritableData();
  for (std::size_t ci = 0; ci < result.AllVariationCases.size(); ++ci) {
    TCase& c = allCases[ci];
    const int32_t first = sorted.Records[static_cast<std::size_t>(c.SortedRecordsIndex)];
    int32_t inSet = 0;
    if (isCompareRef && marks.PulledIn[c.CaseId] != 0) inSet |= csExtraPulledIn;
    if ((isHighlight || isCompareRef) && caseSetAttributes.IsHighlightReference(first)) {
      inSet |= csHighlightReferenceSet;
    } else if (isCompare) {
      if (caseSetAttributes.IsProcessA(first)) inSet |= csProcessASet;
      if (caseSetAttributes.IsProcessB(first)) inSet |= csProcessBSet;
    }
    c.InSet += inSet;
  }
}

void CountCases(const TCaseMarks& marks, TMinedEventLog& result) {
  int32_t inFilter = 0;
  for (const uint64_t bits : marks.Passed) inFilter += std::popcount(bits);
  result.NumberOfCasesInFilter = inFilter;
  int64_t mined = 0;
  for (const TVariation& v : result.Variations) mined += v.NumberOfCases;
  result.NumberOfMinedCases = static_cast<int32_t>(mined);
}

// A list that the result keeps: one with more than twice the room its entries need, as after a
// read into room for every record that included few, moves into room of its size, so that a small
// result keeps no large block.
void FitKept(std::vector<int32_t>& values) {
  if (values.capacity() > 2 * values.size() + 64) values.shrink_to_fit();
}

// Hands the kept sorted columns over to the result.
template <typename TActivity>
void Finalize(bool hasStart, bool hasSize, TSortedColumns<TActivity>& sorted, TMinedEventLog& result) {
  const std::size_t n = sorted.Records.size();
  LU_ASSERT_MSG(n == sorted.Activities.size() && n == sorted.Timestamps.size() &&
                    (!hasStart || n == sorted.TimestampStarts.size()) && (!hasSize || n == sorted.Sizes.size()),
                "Filters in process graph were not applied to all data structures in the same way.");
  for (std::vector<int32_t>* kept : {&sorted.Records, &sorted.Timestamps, &sorted.TimestampStarts, &sorted.Sizes}) {
    FitKept(*kept);
  }
  result.SortedCases = TMemoryMappedFileArray<int32_t>(std::move(sorted.Records));
  result.SortedTimestampByCase = MakeIntArray(std::move(sorted.Timestamps));
  result.SortedTimestampStartByCase = MakeIntArray(std::move(sorted.TimestampStarts));
  result.SortedSizeAttrByCase = MakeIntArray(std::move(sorted.Sizes));
}

}  // namespace

void RecycleEventLog(TMinedEventLog& eventLog, TMinerWorkspace& workspace) {
  TRecycledEventLogLists& lists = workspace.Recycled;
  lists.SortedCases = eventLog.SortedCases.TakeVector();
  lists.SortedTimestamps = eventLog.SortedTimestampByCase.TakeVector();
  lists.SortedTimestampStarts = eventLog.SortedTimestampStartByCase.TakeVector();
  lists.SortedSizes = eventLog.SortedSizeAttrByCase.TakeVector();
  lists.VariationActivities = eventLog.VariationActivities.TakeVector();
  lists.Variations = eventLog.Variations.TakeVector();
  lists.AllVariationCases = eventLog.AllVariationCases.TakeVector();
}

bool TCaseSetAttributes::IsHighlightReference(int32_t record) const {
  return Belongs(HighlightReferenceAttr, record, "HighlightReferenceAttr");
}
bool TCaseSetAttributes::IsProcessA(int32_t record) const { return Belongs(ProcessAAttr, record, "ProcessAAttr"); }
bool TCaseSetAttributes::IsProcessB(int32_t record) const { return Belongs(ProcessBAttr, record, "ProcessBAttr"); }

namespace {

// The read, the sort and the grouping into variations, with the sorted events' activities kept in
// TActivity.
template <typename TActivity>
TMinedEventLog MineSorted(const TMineInputs& in, TCaseMarks& marks, TProfileTiming& timing) {
  TMinerWorkspace& ws = in.Workspace;
  const TEventLogSelection* const recordsItem = in.RecordsItem;
  const TMineEventLogOptions& options = in.Options;
  TMinedEventLog result;
  // The read comes before the sort, so that only the included events are put in order.
  timing.Next("Read event log");
  TIncludedEvents included(ws);
  TSortedColumns<TActivity> sorted(ws, TRecordTest(in).MayBeUnclean());
  ReadEventLog(in, marks, included, sorted, result);

  timing.Next("Sort records");
  if (included.AnyShown) {
    SortRecords(in, included, sorted);
  } else {
    sorted.Resize(0, in.HasStart(), in.HasSize());
  }
  if (sorted.Records.empty()) {
    timing.Next("Finalize");
    return result;
  }

  timing.Next("Compute unique variations");
  ComputeUniqueVariations(sorted, ws, result);

  if (recordsItem) {
    timing.Next("Build activity counts and map");
    BuildActivityCountsAndMap(in.ActivityCount(), result);
  }

  if (options.SliderType == pgstEdgeActivity && recordsItem) {
    timing.Next("Compute initial activity set");
    TValueIndexedVector<uint8_t> initial;
    ComputeInitialActivitySet(in.ActivityCount(), initial, result);
    if (options.ActivityFreqPercentage != 100 && !result.Variations.empty()) {
      timing.Next("Compute records filtered by activity slider");
      TValueIndexedVector<uint8_t> removed;
      if (ComputeRemovedActivities(result, initial, in.ActivityCount(), options.ActivityFreqPercentage, removed)) {
        timing.Next("Apply activity slider filter");
        ApplyActivitySliderFilter(removed, in.HasStart(), in.HasSize(), sorted, result);
      }
    }
  }

  timing.Next("Sort variations and their cases");
  SortVariationsAndCases(ws, sorted, result);

  timing.Next("Determine ActivityToAnyDataRecord and Case.InSet");
  result.ActivityToAnyDataRecord = TValueIndexedVector<int32_t>(in.ActivityCount(), -1);
  if (recordsItem) {
    DetermineAnyDataRecords(in, sorted, result);
    DetermineCaseSets(in, sorted, marks, result);
    timing.Next("Count cases");
    CountCases(marks, result);
  }

  timing.Next("Finalize");
  Finalize(in.HasStart(), in.HasSize(), sorted, result);
  return result;
}

}  // namespace

TMinedEventLog MineEventLog(const TEventLogColumns& columns, const TCaseSetAttributes& caseSetAttributes,
                            std::span<const int16_t> filtered, const TEventLogSelection* recordsItem,
                            const TMineEventLogOptions& options, TMinerWorkspace* workspace) {
  TProfileTiming timing("Create cases", "Start", ptcDetailCreateCases, TUID());
  TMinerWorkspace ownWorkspace;
  TMinerWorkspace& ws = workspace ? *workspace : ownWorkspace;
  const TMineInputs in{columns, caseSetAttributes, filtered, recordsItem, options, ws};
  CheckInputs(in);
  TCaseMarks marks;
  CreateCaseMarks(in, marks);
  // Activity value indexes run from -4 up to the attribute's value count.
  if (in.ActivityCount() <= std::numeric_limits<int16_t>::max()) return MineSorted<int16_t>(in, marks, timing);
  return MineSorted<int32_t>(in, marks, timing);
}

}  // namespace DudizezAzevoz

#include "controls/URecordStates.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "data/UTableJoin.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UTable.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

const TJoinPathOriginal* PathOf(const TTable& table, const TUID& pathUID) {
  if (!table.IsJoinTable()) return nullptr;
  return static_cast<const TTableJoin&>(table).GetPathOriginal(pathUID);
}

}  // namespace

namespace unfilled_detail {

namespace {

// The rooms given back and not yet taken again, oldest first. Few, and few bytes, so that what an
// idle program keeps for the next computation stays small beside the tables it serves.
struct TKeptRooms {
  static constexpr size_t MostRooms = 8;
  static constexpr uint64_t MostBytes = uint64_t{256} << 20;
  TKeptRooms() { Rooms.reserve(MostRooms + 1); }
  std::mutex Lock;
  std::vector<std::pair<uint64_t, void*>> Rooms;
  uint64_t Bytes = 0;
};

// Never destroyed: arrays released while static objects are destroyed still give their rooms back.
TKeptRooms& KeptRooms() {
  static TKeptRooms* rooms = new TKeptRooms;
  return *rooms;
}

constexpr std::align_val_t RoomAlignment{64};

void FreeRoom(void* room) { ::operator delete(room, RoomAlignment); }

}  // namespace

std::shared_ptr<const void> ZeroPages(uint64_t bytes) {
  const auto size = static_cast<size_t>(bytes);
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  // Should the owner's allocation throw, shared_ptr hands the pages to the deleter.
  return std::shared_ptr<const void>(pages, [size](const void* mapped) { munmap(const_cast<void*>(mapped), size); });
}

void* TakeRoom(uint64_t bytes) {
  {
    TKeptRooms& kept = KeptRooms();
    const std::lock_guard<std::mutex> guard(kept.Lock);
    // The room given back last is the likeliest to be still in the caches.
    for (size_t i = kept.Rooms.size(); i-- > 0;) {
      if (kept.Rooms[i].first != bytes) continue;
      void* room = kept.Rooms[i].second;
      kept.Rooms.erase(kept.Rooms.begin() + static_cast<std::ptrdiff_t>(i));
      kept.Bytes -= bytes;
      return room;
    }
  }
  void* room = ::operator new(static_cast<size_t>(bytes), RoomAlignment);
  // The caller writes every element: one fault per 2 MB instead of per 4 KB.
  AdviseHugePages(room, static_cast<size_t>(bytes));
  return room;
}

void TRoomDeleter::operator()(const void* room) const {
  void* given = const_cast<void*>(room);
  if (Bytes > TKeptRooms::MostBytes) {
    FreeRoom(given);
    return;
  }
  // A deleter never throws: the rooms to free fit a fixed array (at most all kept ones and this one).
  std::array<void*, TKeptRooms::MostRooms + 1> freed{};
  size_t freedCount = 0;
  {
    TKeptRooms& kept = KeptRooms();
    const std::lock_guard<std::mutex> guard(kept.Lock);
    // Within the capacity reserved up front: this never allocates.
    kept.Rooms.emplace_back(Bytes, given);
    kept.Bytes += Bytes;
    size_t oldest = 0;
    while (kept.Rooms.size() - oldest > TKeptRooms::MostRooms || kept.Bytes > TKeptRooms::MostBytes) {
      kept.Bytes -= kept.Rooms[oldest].first;
      freed[freedCount++] = kept.Rooms[oldest++].second;
    }
    kept.Rooms.erase(kept.Rooms.begin(), kept.Rooms.begin() + static_cast<std::ptrdiff_t>(oldest));
  }
  // Outside the lock: returning pages to the system takes a while.
  for (size_t i = 0; i < freedCount; ++i) FreeRoom(freed[i]);
}

}  // namespace unfilled_detail

TRecordStates MakeRecordStates(uint64_t n, TRecordState state) {
  return TRecordStates(std::vector<TRecordState>(n, state));
}

namespace record_states {

void FromValueIndexes(std::span<const int32_t> valueIndexes, std::span<const TRecordState> stateOfValue,
                      TRecordState* out) {
  const auto count = static_cast<uint32_t>(stateOfValue.size());
  const TRecordState* states = stateOfValue.data();
  const int32_t* values = valueIndexes.data();
  const size_t n = valueIndexes.size();
  for (size_t r = 0; r < n; ++r) {
    // A negative index turns into a large unsigned one: one comparison sends it to "no state".
    const auto v = static_cast<uint32_t>(values[r]);
    out[r] = v < count ? states[v] : RecordStateUnknown;
  }
}

uint64_t FromValueRange(std::span<const int32_t> valueIndexes, int32_t first, int32_t end, bool negativeSelected,
                        TRecordState exclusionFlag, TRecordState* out) {
  const int32_t* values = valueIndexes.data();
  const size_t n = valueIndexes.size();
  // The distance from the run's start in unsigned arithmetic: an index below the run wraps to a large
  // one, so one comparison tests both ends. Without branches: the values of the records may be in no
  // order, and a branch per record would then be guessed wrong half of the time.
  const auto span = static_cast<uint32_t>(std::max(int64_t{end} - int64_t{first}, int64_t{0}));
  // Eight records a step in two vectors of four (the compiler leaves this loop scalar at -O2). The
  // unsigned comparison is a signed one of the values with their top bit flipped; the flag is kept
  // sign-extended, so that the low halves of the lanes are the states.
  using TInt4 = int32_t __attribute__((vector_size(16)));
  using TShort8 = int16_t __attribute__((vector_size(16)));
  constexpr size_t Lanes = 8;
  constexpr int32_t TopBit = std::numeric_limits<int32_t>::min();
  const TInt4 firstLanes = TInt4{} + first;
  const TInt4 spanLanes = TInt4{} + static_cast<int32_t>(span ^ static_cast<uint32_t>(TopBit));
  const TInt4 topLanes = TInt4{} + TopBit;
  const TInt4 negativeLanes = TInt4{} + (negativeSelected ? -1 : 0);
  const TInt4 flagLanes = TInt4{} + static_cast<int32_t>(exclusionFlag);
  // Counted in the same pass, so that a caller needs no pass of its own over the states: each lane
  // subtracts the -1 of a passing state.
  TInt4 passingLanes{};
  size_t r = 0;
  for (; r + Lanes <= n; r += Lanes) {
    TInt4 low;
    TInt4 high;
    std::memcpy(&low, values + r, sizeof low);
    std::memcpy(&high, values + r + 4, sizeof high);
    // The difference wraps as unsigned arithmetic does, in unsigned lanes.
    using TUInt4 = uint32_t __attribute__((vector_size(16)));
    const TInt4 lowDistance = (TInt4)((TUInt4)low - (TUInt4)firstLanes) ^ topLanes;
    const TInt4 highDistance = (TInt4)((TUInt4)high - (TUInt4)firstLanes) ^ topLanes;
    const TInt4 lowState = flagLanes & ~((lowDistance < spanLanes) | ((low < 0) & negativeLanes));
    const TInt4 highState = flagLanes & ~((highDistance < spanLanes) | ((high < 0) & negativeLanes));
    passingLanes -= lowState == 0;
    passingLanes -= highState == 0;
    static_assert(std::endian::native == std::endian::little, "the low half of a lane is its first 16 bits");
    const TShort8 narrow =
        __builtin_shufflevector((TShort8)lowState, (TShort8)highState, 0, 2, 4, 6, 8, 10, 12, 14);
    std::memcpy(out + r, &narrow, sizeof narrow);
  }
  uint64_t passing = 0;
  for (size_t l = 0; l < 4; ++l) passing += static_cast<uint32_t>(passingLanes[l]);
  const auto negative = static_cast<uint32_t>(negativeSelected ? 1 : 0);
  const auto flag = static_cast<uint16_t>(exclusionFlag);
  for (; r < n; ++r) {
    const int32_t v = values[r];
    const uint32_t kept = static_cast<uint32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(first) < span) |
                          (static_cast<uint32_t>(v < 0) & negative);
    const auto state = static_cast<uint16_t>(flag & static_cast<uint16_t>(kept - 1u));
    out[r] = static_cast<TRecordState>(state);
    passing += state == 0 ? 1u : 0u;
  }
  return passing;
}

void FromMarks(std::span<const bool_t> marks, TRecordState exclusionFlag, TRecordState* out) {
  const bool_t* in = marks.data();
  const size_t n = marks.size();
  // Sixteen records a step (the compiler leaves this loop scalar at -O2): a lane of the comparison is
  // all ones where the mark is 0, and each byte lane doubled is a 16-bit lane of the same bits.
  using TByte16 = uint8_t __attribute__((vector_size(16)));
  using TShort8 = int16_t __attribute__((vector_size(16)));
  constexpr size_t Lanes = 16;
  const TShort8 flagLanes = TShort8{} + exclusionFlag;
  size_t r = 0;
  for (; r + Lanes <= n; r += Lanes) {
    TByte16 bytes;
    std::memcpy(&bytes, in + r, sizeof bytes);
    const auto unmarked = reinterpret_cast<TByte16>(bytes == 0);
    const auto low = reinterpret_cast<TShort8>(
        __builtin_shufflevector(unmarked, unmarked, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
    const auto high = reinterpret_cast<TShort8>(
        __builtin_shufflevector(unmarked, unmarked, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15));
    const TShort8 lowStates = low & flagLanes;
    const TShort8 highStates = high & flagLanes;
    std::memcpy(out + r, &lowStates, sizeof lowStates);
    std::memcpy(out + r + Lanes / 2, &highStates, sizeof highStates);
  }
  for (; r < n; ++r) out[r] = in[r] != 0 ? RecordStatePasses : exclusionFlag;
}

namespace {

// How far ahead the join passes ask for the state they will touch: a scrambled join's map jumps across
// tables larger than the caches, and a load issued this early has arrived when its turn comes.
constexpr size_t PrefetchDistance = 32;

// Whether the map jumps between distant records from one entry to the next, judged from a few samples
// spread over it. A map in (nearly) record order runs faster without the fetches ahead.
bool Scattered(std::span<const int32_t> map) {
  constexpr size_t Samples = 64;
  constexpr int64_t Near = 64;
  const size_t n = map.size();
  if (n < Samples * PrefetchDistance) return false;
  size_t far = 0;
  for (size_t s = 0; s < Samples; ++s) {
    const size_t j = (n - 2) / (Samples - 1) * s;
    const int64_t step = int64_t{map[j + 1]} - int64_t{map[j]};
    if (step > Near || step < -Near) ++far;
  }
  return far > Samples / 4;
}

}  // namespace

void IntoJoin(std::span<const int32_t> map, const TRecordState* source, TRecordState defaultState, TRecordState* out) {
  const int32_t* records = map.data();
  const size_t n = map.size();
  size_t j = 0;
  if (Scattered(map)) {
    for (; j + PrefetchDistance < n; ++j) {
      const int32_t next = records[j + PrefetchDistance];
      if (next >= 0) __builtin_prefetch(source + next);
      const int32_t r = records[j];
      out[j] = r >= 0 ? source[r] : defaultState;
    }
  }
  for (; j < n; ++j) {
    const int32_t r = records[j];
    out[j] = r >= 0 ? source[r] : defaultState;
  }
}

namespace {

inline void CombineInto(TRecordState* target, int32_t r, TRecordState v) {
  const TRecordState h = target[r];
  if (h == RecordStateUnknown) {
    target[r] = v;
  } else if (h != 0 && v != 0) {
    target[r] = static_cast<TRecordState>(h | v);
  } else {
    target[r] = RecordStatePasses;
  }
}

}  // namespace

void OutOfJoin(std::span<const int32_t> map, const TRecordState* joined, TRecordState* target, uint64_t targetCount) {
  const int32_t* records = map.data();
  const size_t n = map.size();
  size_t j = 0;
  if (Scattered(map)) {
    for (; j + PrefetchDistance < n; ++j) {
      const int32_t next = records[j + PrefetchDistance];
      if (next >= 0 && static_cast<uint64_t>(next) < targetCount) __builtin_prefetch(target + next, 1);
      const int32_t r = records[j];
      if (r >= 0 && static_cast<uint64_t>(r) < targetCount) CombineInto(target, r, joined[j]);
    }
  }
  for (; j < n; ++j) {
    const int32_t r = records[j];
    if (r < 0 || static_cast<uint64_t>(r) >= targetCount) continue;
    CombineInto(target, r, joined[j]);
  }
}

namespace {

// OutOfJoinOnce with or without a target (a template argument, so that the per-record passes carry no
// test of it).
template <bool WithTarget>
uint64_t OutOfJoinOnceInto(std::span<const int32_t> map, const TRecordState* joined, const TRecordState* target,
                           uint64_t targetCount, TRecordState defaultState, TRecordState* out) {
  const int32_t* records = map.data();
  const size_t n = map.size();
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(targetCount, std::numeric_limits<uint32_t>::max()));
  const TRecordState added = defaultState == RecordStateUnknown ? TRecordState{0} : defaultState;
  uint64_t passing = 0;
  // The merge of one record's carried state s into its target state, as Merge and the replacement of
  // an empty target's 2 states do. A negative entry or one beyond the table names no record.
  const auto write = [&](size_t j) {
    const auto r = static_cast<uint32_t>(records[j]);
    if (r >= count) return;
    const TRecordState s = joined[j];
    TRecordState merged = s == RecordStateUnknown ? defaultState : s;
    if constexpr (WithTarget) {
      const TRecordState t = target[r];
      merged = t == RecordStateUnknown ? s : static_cast<TRecordState>(t | (s == RecordStateUnknown ? added : s));
    }
    out[r] = merged;
    passing += merged == RecordStatePasses ? 1u : 0u;
  };
  size_t j = 0;
  if (Scattered(map)) {
    for (; j + PrefetchDistance < n; ++j) {
      const auto next = static_cast<uint32_t>(records[j + PrefetchDistance]);
      if (next < count) {
        __builtin_prefetch(out + next, 1);
        if (WithTarget && target != out) __builtin_prefetch(target + next);
      }
      write(j);
    }
    for (; j < n; ++j) write(j);
    return passing;
  }
  // A map in record order is mostly runs of consecutive records (a join keeps the order of the table
  // it starts from): eight entries that continue one another are merged as one vector, the others one
  // by one. The lanes' passing states are counted in 16 bits, handed on before they could overflow.
  using TUInt4 = uint32_t __attribute__((vector_size(16)));
  using TShort8 = int16_t __attribute__((vector_size(16)));
  constexpr size_t Lanes = 8;
  const TUInt4 lowSteps{0, 1, 2, 3};
  const TUInt4 highSteps{4, 5, 6, 7};
  const TShort8 unknownLanes = TShort8{} + RecordStateUnknown;
  const TShort8 defaultLanes = TShort8{} + defaultState;
  const TShort8 addedLanes = TShort8{} + added;
  constexpr size_t Flush = 1u << 12;
  TShort8 passingLanes{};
  size_t sinceFlush = 0;
  const auto flush = [&] {
    for (size_t l = 0; l < Lanes; ++l) passing += static_cast<uint16_t>(-passingLanes[l]);
    passingLanes = TShort8{};
    sinceFlush = 0;
  };
  for (; j + Lanes <= n; j += Lanes) {
    const auto first = static_cast<uint32_t>(records[j]);
    TUInt4 low;
    TUInt4 high;
    std::memcpy(&low, records + j, sizeof low);
    std::memcpy(&high, records + j + 4, sizeof high);
    const TUInt4 apart = (low - (lowSteps + first)) | (high - (highSteps + first));
    const bool run = uint64_t{first} + Lanes <= count && (apart[0] | apart[1] | apart[2] | apart[3]) == 0;
    if (!run) {
      for (size_t k = 0; k < Lanes; ++k) write(j + k);
      continue;
    }
    TShort8 s;
    std::memcpy(&s, joined + j, sizeof s);
    const TShort8 sUnknown = s == unknownLanes;
    TShort8 merged = (sUnknown & defaultLanes) | (~sUnknown & s);
    if constexpr (WithTarget) {
      TShort8 t;
      std::memcpy(&t, target + first, sizeof t);
      const TShort8 tUnknown = t == unknownLanes;
      const TShort8 other = (sUnknown & addedLanes) | (~sUnknown & s);
      merged = (tUnknown & s) | (~tUnknown & (t | other));
    }
    std::memcpy(out + first, &merged, sizeof merged);
    passingLanes += merged == TShort8{};
    if (++sinceFlush == Flush) flush();
  }
  flush();
  for (; j < n; ++j) write(j);
  return passing;
}

}  // namespace

uint64_t OutOfJoinOnce(std::span<const int32_t> map, const TRecordState* joined, const TRecordState* target,
                       uint64_t targetCount, TRecordState defaultState, TRecordState* out) {
  if (target == nullptr) return OutOfJoinOnceInto<false>(map, joined, nullptr, targetCount, defaultState, out);
  return OutOfJoinOnceInto<true>(map, joined, target, targetCount, defaultState, out);
}

void Merge(const TRecordState* target, const TRecordState* source, uint64_t n, TRecordState defaultState,
           TRecordState* out) {
  // Where the source knows nothing the target adds the default; a default of "no state" adds nothing.
  const TRecordState added = defaultState == RecordStateUnknown ? TRecordState{0} : defaultState;
  for (uint64_t r = 0; r < n; ++r) {
    const TRecordState t = target[r];
    const TRecordState s = source[r];
    const TRecordState other = s == RecordStateUnknown ? added : s;
    out[r] = t == RecordStateUnknown ? s : static_cast<TRecordState>(t | other);
  }
}

}  // namespace record_states

TRecordStates RecordStatesFromValueIndexes(TTableItemControl& control, TRecordState exclusionFlag,
                                           const TDependencyCallback& deps) {
  TTable* table = control.Table();
  LU_ASSERT(table != nullptr);
  const auto records = static_cast<uint64_t>(std::max(table->DataCount(), 0));
  const TTableItem* attribute = control.GetFilterAttribute(deps);
  if (attribute == nullptr) return MakeRecordStates(records, RecordStateUnknown);

  const TTableItemInstantiatedValueIndexes* indexes = GetInstantiatedValueIndexesItem(*table, attribute);
  const TMemoryMappedFileArray<int32_t>& values = indexes->FRecordValueIndexes;
  TTableItemSelectedValueIndexes* selection = control.GetSelectedValueIndexes(deps);
  const auto* output = selection != nullptr
                           ? static_cast<const TTableItemSelectedValueIndexes::TOutput*>(selection->InitializedOutput())
                           : nullptr;
  // Once per value, never per record: the selection is asked as many times as there are values.
  std::vector<TRecordState> stateOfValue(static_cast<size_t>(std::max(attribute->UniqueValueCount(), 0)));
  for (size_t v = 0; v < stateOfValue.size(); ++v) {
    const bool selected = output != nullptr && output->IsSelected(static_cast<TValueIndex>(v));
    stateOfValue[v] = selected ? RecordStatePasses : exclusionFlag;
  }
  // A large table of values is read at random: fresh pages cleared in the middle of that pass would push it
  // out of the caches, so then the states' room is cleared before.
  constexpr size_t CachedValueTableBytes = size_t{1} << 20;
  if (stateOfValue.size() * sizeof(TRecordState) > CachedValueTableBytes) {
    std::vector<TRecordState> cleared(values.size());
    record_states::FromValueIndexes({values.data(), values.size()}, stateOfValue, cleared.data());
    return TRecordStates(std::move(cleared));
  }
  TRecordState* out = nullptr;
  TRecordStates states = UnfilledArray(values.size(), out);
  record_states::FromValueIndexes({values.data(), values.size()}, stateOfValue, out);
  return states;
}

TRecordStates RecordStatesFromSelectedRecords(const TMemoryMappedFileArray<bool_t>& selected,
                                              TRecordState exclusionFlag) {
  const uint64_t n = selected.size();
  TRecordState* out = nullptr;
  TRecordStates states = UnfilledArray(n, out);
  record_states::FromMarks({selected.data(), n}, exclusionFlag, out);
  return states;
}

namespace {

// The states of the records that the control's selected records would keep, when the control keeps the
// records of one run of its value indexes: the same conditions as the selected records' own, and what
// they read goes to deps. Nothing when the selected records are of another shape.
std::optional<TRecordStates> RecordStatesFromValueRange(TTableItemControl& control, TRecordState exclusionFlag,
                                                        const TDependencyCallback& deps, int64_t& passing) {
  TTable* table = control.Table();
  TTableItem* attribute = control.FindFilterAttribute();
  if (table == nullptr || attribute == nullptr || !control.FFilterExpression.IsEmpty() || attribute->Table() != table)
    return std::nullopt;
  if (SameText(control.GetDefaultFilterExpression(deps), "true") || control.IsInactive(deps)) return std::nullopt;
  TTableItemSelectedValueIndexes* selection = control.GetSelectedValueIndexes(deps);
  if (selection == nullptr) return std::nullopt;
  const auto* output = static_cast<const TTableItemSelectedValueIndexes::TOutput*>(selection->InitializedOutput());
  TValueIndex first = 0;
  TValueIndex end = 0;
  bool negativeSelected = false;
  if (output == nullptr || !output->SelectedValueRange(first, end, negativeSelected)) return std::nullopt;
  deps(attribute->UID());
  const TMemoryMappedFileArray<int32_t>& values = GetInstantiatedValueIndexesItem(*table, attribute)->FRecordValueIndexes;
  TRecordState* out = nullptr;
  TRecordStates states = UnfilledArray(values.size(), out);
  passing = static_cast<int64_t>(
      record_states::FromValueRange({values.data(), values.size()}, first, end, negativeSelected, exclusionFlag, out));
  return states;
}

}  // namespace

TRecordStates RecordStatesForControl(TRecordState exclusionFlag, TTableItemControl& control, bool byRecords,
                                     const TDependencyCallback& deps, int64_t* passing,
                                     const TComparePeriodContext& context) {
  int64_t counted = -1;
  if (passing != nullptr) *passing = -1;
  if (context.Filter != nullptr && context.Filter == dynamic_cast<TFilterPeriod*>(&control)) {
    if (context.PreviousPeriods) return context.Filter->PreviousPeriodsRecordFlags(context.Count, exclusionFlag, deps);
    return context.Filter->CompareRecordFlags(exclusionFlag, deps);
  }
  if (!byRecords) return RecordStatesFromValueIndexes(control, exclusionFlag, deps);
  if (std::optional<TRecordStates> states = RecordStatesFromValueRange(control, exclusionFlag, deps, counted)) {
    if (passing != nullptr) *passing = counted;
    return std::move(*states);
  }
  TTableItemSelectedRecords* selected = control.GetSelectedRecords(deps);
  return RecordStatesFromSelectedRecords(selected->TypedInitializedOutput()->FSelected, exclusionFlag);
}

TRecordStates MapRecordStatesOverJoin(const TRecordStates& states, const TTable& from, const TTable& to,
                                      const TUID& pathUID, TRecordState defaultState) {
  LU_ASSERT_REPORT(states.size() == static_cast<uint64_t>(std::max(from.DataCount(), 0)),
                   "values.size() == from->DataCount()", __LINE__, "");
  const auto toCount = static_cast<uint64_t>(std::max(to.DataCount(), 0));
  if (const TJoinPathOriginal* original = PathOf(to, pathUID)) {
    LU_ASSERT_REPORT(original->Table == &from, "original->Table == from", __LINE__, "");
    if (original->MappingIsIdentity) return states;
    const TMemoryMappedFileArray<int32_t>& map = original->Map;
    TRecordState* out = nullptr;
    TRecordStates mapped = UnfilledArray(map.size(), out);
    record_states::IntoJoin({map.data(), map.size()}, states.data(), defaultState, out);
    return mapped;
  }
  if (const TJoinPathOriginal* original = PathOf(from, pathUID)) {
    LU_ASSERT_REPORT(original->Table == &to, "original->Table == to", __LINE__, "");
    if (original->MappingIsIdentity) return states;
    const TMemoryMappedFileArray<int32_t>& map = original->Map;
    // Filled whole before the pass, which combines into it.
    TRecordState* out = nullptr;
    TRecordStates mapped = UnfilledArray(toCount, out);
    std::fill_n(out, toCount, defaultState);
    record_states::OutOfJoin({map.data(), std::min<uint64_t>(map.size(), states.size())}, states.data(), out,
                             toCount);
    return mapped;
  }
  return MakeRecordStates(toCount, RecordStateUnknown);
}

void MergeRecordStates(TRecordStates& target, const TRecordStates& source, TRecordState defaultState) {
  if (target.empty()) {
    target = source;
    if (defaultState == RecordStateUnknown) return;
    if (std::find(source.begin(), source.end(), RecordStateUnknown) == source.end()) return;
    TRecordState* out = WritableInPlace(target);
    std::replace(out, out + target.size(), RecordStateUnknown, defaultState);
    return;
  }
  LU_ASSERT_REPORT(target.size() == source.size(), "Target->size() == Source.size()", __LINE__, "");
  TRecordState* room = UnsharedUnfilledRoom(target);
  if (!target.IsFileMapped() || room != nullptr) {
    TRecordState* out = room != nullptr ? room : target.WritableData();
    record_states::Merge(out, source.data(), target.size(), defaultState, out);
    return;
  }
  // A mapped or shared target: the merge writes its private copy in the same pass, once.
  TRecordState* out = nullptr;
  TRecordStates copy = UnfilledArray(target.size(), out);
  record_states::Merge(target.data(), source.data(), target.size(), defaultState, out);
  target = std::move(copy);
}

void MergeRecordStates(TRecordStates& target, TRecordStates&& source, TRecordState defaultState) {
  // A shared target (the propagated states start as references to the controls' tables) is merged
  // into the source's own room, which saves a copy of the target.
  if (!target.empty() && target.IsFileMapped() && target.size() == source.size()) {
    TRecordState* room = source.IsFileMapped() ? UnsharedUnfilledRoom(source) : source.WritableData();
    if (room != nullptr) {
      record_states::Merge(target.data(), room, target.size(), defaultState, room);
      target = std::move(source);
      return;
    }
  }
  if (!target.empty() || source.empty()) {
    MergeRecordStates(target, static_cast<const TRecordStates&>(source), defaultState);
    return;
  }
  target = std::move(source);
  if (defaultState == RecordStateUnknown) return;
  TRecordState* words = WritableInPlace(target);
  std::replace(words, words + target.size(), RecordStateUnknown, defaultState);
}

void MergeRecordStatesOverJoin(TRecordStates& target, const TRecordStates& states, const TTable& from,
                               const TTable& to, const TUID& pathUID, TRecordState defaultState, int64_t* passing) {
  if (passing != nullptr) *passing = -1;
  const auto toCount = static_cast<uint64_t>(std::max(to.DataCount(), 0));
  const TJoinPathOriginal* original = PathOf(from, pathUID);
  // Each record of the to table named once: the carried state of a record is that of its one joined record.
  const bool once = original != nullptr && original->Table == &to && !original->MappingIsIdentity &&
                    original->ReverseMapsAllRecords && original->Map.size() == toCount && toCount > 0 &&
                    (target.empty() || target.size() == toCount);
  if (!once) {
    MergeRecordStates(target, MapRecordStatesOverJoin(states, from, to, pathUID, RecordStateUnknown), defaultState);
    return;
  }
  LU_ASSERT_REPORT(states.size() == static_cast<uint64_t>(std::max(from.DataCount(), 0)),
                   "values.size() == from->DataCount()", __LINE__, "");
  const TMemoryMappedFileArray<int32_t>& map = original->Map;
  const std::span<const int32_t> records{map.data(), std::min<uint64_t>(map.size(), states.size())};
  // Written in place where the target's room is its own; else into a room of the result's.
  TRecordState* room = target.empty() ? nullptr : UnsharedUnfilledRoom(target);
  if (room == nullptr && !target.empty() && !target.IsFileMapped()) room = target.WritableData();
  TRecordStates merged;
  if (room == nullptr) merged = UnfilledArray(toCount, room);
  const uint64_t passed = record_states::OutOfJoinOnce(
      records, states.data(), target.empty() ? nullptr : target.data(), toCount, defaultState, room);
  if (!merged.empty()) target = std::move(merged);
  if (passing != nullptr) *passing = static_cast<int64_t>(passed);
}

}  // namespace DudizezAzevoz

#pragma once

#include "storage/arrays/UHugePages.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace DudizezAzevoz {

class TFilterPeriod;
class TTable;
class TTableItemControl;
class TUID;
struct TDependencyCallback;

// One state per record of one table: 0 the record passes, 2 nothing is known of it, any other value
// the record is excluded, the value being the excluding caller's flags combined by bitwise or.
using TRecordState = int16_t;
using TRecordStates = TMemoryMappedFileArray<TRecordState>;

inline constexpr TRecordState RecordStatePasses = 0;
inline constexpr TRecordState RecordStateUnknown = 2;

namespace unfilled_detail {

// Hands the room of an unfilled array, once its last holder lets go, to the rooms kept for reuse.
struct TRoomDeleter {
  uint64_t Bytes = 0;
  void operator()(const void* room) const;
};

// A room of the bytes: one that an array of the same size gave back when one is kept, else a fresh one.
void* TakeRoom(uint64_t bytes);

template <typename T>
class TArray : public TMemoryMappedFileArray<T> {
 public:
  TArray(uint64_t n, T*& out) {
    // Neither a fresh room nor a kept one is filled first: the caller writes every element.
    const uint64_t bytes = n * sizeof(T);
    auto* room = static_cast<T*>(TakeRoom(bytes));
    // Should the owner's allocation throw, shared_ptr hands the room to the deleter.
    this->FOwner = std::shared_ptr<const void>(room, TRoomDeleter{bytes});
    out = room;
    this->FPointer = room;
    this->FLength = n;
  }
};

// The owner of bytes of fresh pages that read as zeros until written, or none where the system gives
// none.
std::shared_ptr<const void> ZeroPages(uint64_t bytes);

template <typename T>
class TZeroArray : public TMemoryMappedFileArray<T> {
 public:
  TZeroArray(uint64_t n, std::shared_ptr<const void> pages) {
    this->FPointer = const_cast<void*>(pages.get());
    this->FOwner = std::move(pages);
    this->FLength = n;
  }
};

}  // namespace unfilled_detail

// Below this many bytes a filled vector costs nothing worth saving.
inline constexpr uint64_t MinUnfilledArrayBytes = uint64_t{64} << 10;

// An array of n elements for the caller to write every one of (through out) before anything reads
// them. A large one is not filled first: its room is shared storage that the array alone holds
// (IsFileMapped), which WritableInPlace writes without a copy. A small one is a plain vector.
// The room of a large one goes back, when the last array holding it lets go, to a few rooms kept
// for the next arrays of the same size: a selection recomputed after each change then writes pages
// it has already touched instead of having fresh ones cleared for it.
template <typename T>
TMemoryMappedFileArray<T> UnfilledArray(uint64_t n, T*& out) {
  if (n * sizeof(T) < MinUnfilledArrayBytes) {
    TMemoryMappedFileArray<T> plain{std::vector<T>(n)};
    out = plain.WritableData();
    return plain;
  }
  return unfilled_detail::TArray<T>(n, out);
}

// The room of an UnfilledArray that no other array shares, to write in place; otherwise nullptr.
template <typename T>
T* UnsharedUnfilledRoom(TMemoryMappedFileArray<T>& array) {
  if (!array.IsFileMapped()) return nullptr;
  const TSharedBuffer buffer = array.GetSharedBuffer();
  // This array and the buffer just taken are the only holders: nobody else sees a write.
  if (std::get_deleter<unfilled_detail::TRoomDeleter>(buffer.owner) == nullptr || buffer.owner.use_count() != 2)
    return nullptr;
  return const_cast<T*>(array.data());
}

// WritableData, except that the room of an UnfilledArray that no other array shares is written in
// place, and that a large shared or mapped array is copied into a room of its own (UnfilledArray).
template <typename T>
T* WritableInPlace(TMemoryMappedFileArray<T>& array) {
  if (T* room = UnsharedUnfilledRoom(array)) return room;
  if (!array.IsFileMapped() || array.size() * sizeof(T) < MinUnfilledArrayBytes) return array.WritableData();
  T* out = nullptr;
  TMemoryMappedFileArray<T> copy = UnfilledArray(array.size(), out);
  std::copy_n(array.data(), array.size(), out);
  array = std::move(copy);
  return out;
}

// An array of n elements, all equal to value. Large ones share one buffer per count and value, so
// that a computation whose array stays as it starts takes no fresh pages for it; the first change
// copies it (copy on write, WritableInPlace). The buffers asked for last are kept, a few and few
// bytes of them (as many tables' arrays are asked for in turn, one alone would be made afresh each time).
template <typename T>
TMemoryMappedFileArray<T> SharedFilledArray(uint64_t n, T value) {
  if (n * sizeof(T) < MinMappedArrayBytes) return TMemoryMappedFileArray<T>(std::vector<T>(n, value));
  constexpr size_t MostKept = 8;
  constexpr uint64_t MostKeptBytes = uint64_t{256} << 20;
  static std::mutex lock;
  // Asked for last at the end.
  static std::vector<TMemoryMappedFileArray<T>> kept;
  const std::lock_guard<std::mutex> guard(lock);
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const TMemoryMappedFileArray<T>& filled) {
    return filled.size() == n && filled[0] == value;
  });
  if (found != kept.end()) {
    std::rotate(found, found + 1, kept.end());
    return kept.back();
  }
  TMemoryMappedFileArray<T> filled;
  // Zeros need no writing: pages never written read as zeros, so that an array of zeros takes no fresh
  // pages at all until a copy of it is changed.
  const T zero{};
  if (std::memcmp(&value, &zero, sizeof(T)) == 0)
    if (std::shared_ptr<const void> pages = unfilled_detail::ZeroPages(n * sizeof(T)))
      filled = unfilled_detail::TZeroArray<T>(n, std::move(pages));
  if (!filled.IsFileMapped()) {
    filled = TMemoryMappedFileArray<T>(std::vector<T>(n, value));
    filled.MakeShared();
  }
  kept.push_back(filled);
  uint64_t bytes = 0;
  for (const TMemoryMappedFileArray<T>& array : kept) bytes += array.size() * sizeof(T);
  while (kept.size() > 1 && (kept.size() > MostKept || bytes > MostKeptBytes)) {
    bytes -= kept.front().size() * sizeof(T);
    kept.erase(kept.begin());
  }
  return filled;
}

// A plain (unmapped) array of n states, all equal to state.
TRecordStates MakeRecordStates(uint64_t n, TRecordState state);

// The states of the control's table from the control's selected value indexes: 0 for a record whose
// value is selected, the exclusion flag for one whose value is not, 2 for a record with a negative
// value index (empty or error). Without a filter attribute every record is 2. The attribute and the
// selection's items go to deps.
TRecordStates RecordStatesFromValueIndexes(TTableItemControl& control, TRecordState exclusionFlag,
                                           const TDependencyCallback& deps);

// From a selected-records array (one mark per record): 0 for a selected record, the exclusion flag
// for every other record.
TRecordStates RecordStatesFromSelectedRecords(const TMemoryMappedFileArray<bool_t>& selected,
                                              TRecordState exclusionFlag);

// What an item compares with its compare-to period filter: the filter's comparison range, or its
// Count previous periods. Without a filter every control gives the states of its own selection.
struct TComparePeriodContext {
  TFilterPeriod* Filter = nullptr;
  bool PreviousPeriods = false;
  int32_t Count = 0;
};

// The states of the control's table: when the control is the context's compare-to period filter, the
// states of its comparison range or of the context's previous periods; else by value indexes
// (RecordStatesFromValueIndexes) unless byRecords,
// then from the control's selected records (0 for a kept record, the exclusion flag for the others).
// The selected records' companion and what it reads go to deps. Where those records would be the
// records of one run of selected value indexes (SelectedValueRange), the states come from the value
// indexes in one pass instead, without the companion's mask; what the companion would read goes to deps.
// That pass counts the passing records into passing when given; -1 goes there on the other ways.
TRecordStates RecordStatesForControl(TRecordState exclusionFlag, TTableItemControl& control, bool byRecords,
                                     const TDependencyCallback& deps, int64_t* passing = nullptr,
                                     const TComparePeriodContext& context = {});

// The states of the from table carried to the to table over the join path: into a join table each
// joined record takes the state of its source record (defaultState without one); out of a join table
// a record takes the combination of its joined records (one passing record makes it pass, excluding
// ones or their flags), defaultState without any. A one-to-one path copies; tables the path does not
// relate give all 2. The states must be as many as the from table's records (assertion).
TRecordStates MapRecordStatesOverJoin(const TRecordStates& states, const TTable& from, const TTable& to,
                                      const TUID& pathUID, TRecordState defaultState);

// Merges source into target in place: unknown target states take the source's, two known states
// combine by bitwise or, and a source without state adds defaultState unless that is 2 too. An empty
// target takes the source, its unknown states replaced by a defaultState other than 2. Sizes must
// match otherwise (assertion). The target is copied on its first write, once.
void MergeRecordStates(TRecordStates& target, const TRecordStates& source, TRecordState defaultState);
// The same, taking the source's storage where that saves a copy: an empty target takes it, and a
// shared target is merged into the source's own room.
void MergeRecordStates(TRecordStates& target, TRecordStates&& source, TRecordState defaultState);

// MergeRecordStates(target, MapRecordStatesOverJoin(states, from, to, pathUID, 2), defaultState). Out of
// a join table whose map names every record of the to table exactly once, the carry and the merge are
// one pass, without the carried states' own array; that pass counts the passing states of the
// result into passing when given, and -1 goes there on the other ways.
void MergeRecordStatesOverJoin(TRecordStates& target, const TRecordStates& states, const TTable& from,
                               const TTable& to, const TUID& pathUID, TRecordState defaultState,
                               int64_t* passing = nullptr);

// The per-record passes behind the operations above, over plain arrays.
namespace record_states {

// out[r] = stateOfValue[valueIndexes[r]] for value indexes from 0 below stateOfValue.size(), 2 for
// negative ones. A value index at or beyond the table is a broken invariant of the caller.
void FromValueIndexes(std::span<const int32_t> valueIndexes, std::span<const TRecordState> stateOfValue,
                      TRecordState* out);
// out[r] = 0 for a marked record (marks[r] not 0), exclusionFlag for the others.
void FromMarks(std::span<const bool_t> marks, TRecordState exclusionFlag, TRecordState* out);
// out[r] = 0 where first <= valueIndexes[r] < end or, when negativeSelected, valueIndexes[r] < 0;
// exclusionFlag elsewhere. Answers the number of passing states (0) written.
uint64_t FromValueRange(std::span<const int32_t> valueIndexes, int32_t first, int32_t end, bool negativeSelected,
                        TRecordState exclusionFlag, TRecordState* out);
// out[r] = the state of source record map[r], or defaultState for a negative map entry.
void IntoJoin(std::span<const int32_t> map, const TRecordState* source, TRecordState defaultState, TRecordState* out);
// Combines the state of every joined record into its target record (map[j] when not negative).
void OutOfJoin(std::span<const int32_t> map, const TRecordState* joined, TRecordState* target, uint64_t targetCount);
// For a map that names each of the targetCount records once: out[map[j]] = the merge (Merge) of
// joined[j] into target[map[j]], or without target (nullptr) joined[j] with a 2 replaced by
// defaultState. target may be out. Negative entries and those from targetCount on are skipped.
// Answers the number of passing states (0) written.
uint64_t OutOfJoinOnce(std::span<const int32_t> map, const TRecordState* joined, const TRecordState* target,
                   uint64_t targetCount, TRecordState defaultState, TRecordState* out);
// The merge of each source state into its target state, written to out (which may be target).
void Merge(const TRecordState* target, const TRecordState* source, uint64_t n, TRecordState defaultState,
           TRecordState* out);

}  // namespace record_states

}  // namespace DudizezAzevoz

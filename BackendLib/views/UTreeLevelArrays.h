#pragma once

#include "UEnumerations.h"
#include "gr32/UGeometry.h"
#include "lu/enums.h"
#include "storage/arrays/UDataRecord.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/arrays/UTypedIndexedVector.h"
#include "storage/arrays/UValueIndex.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;
class TTable;

static_assert(sizeof(TDirection) == 4, "directions are stored as 32-bit values");

// A byte that stands for a bool in mapped arrays, whose element layout must be fixed.
using bool_t = uint8_t;
// An ARGB colour; -1 stands for no colour.
using TColor = int32_t;

// Whether a per-node array has an element for the node index; every guarded read of the level tree
// asks this.
inline bool Covers(const TMemoryMappedFileArrayBase& array, int32_t index) {
  return index >= 0 && static_cast<uint64_t>(index) < array.size();
}

// The position of value index v in an array that keeps v at v + 4, or nothing when v is no position
// of the array: the Rest index, any other code below -4, or a value beyond the stored size. Every
// per-value access of the level tree goes through this check, so a value index from a changed table
// never reads or writes outside the array.
std::optional<uint64_t> ValueIndexPosition(TValueIndex valueIndex, uint64_t storedSize);

// The element of valueIndex, or fallback when it has no position in the array.
template <class T>
T ValueOrFallback(const TValueIndexedMemoryMappedFileArray<T>& array, TValueIndex valueIndex, T fallback) {
  const std::optional<uint64_t> position = ValueIndexPosition(valueIndex, array.size());
  return position ? array.data()[*position] : fallback;
}

// Stores value at valueIndex; false, and nothing written, when it has no position in the array.
template <class T>
bool SetValueIfInside(TValueIndexedMemoryMappedFileArray<T>& array, TValueIndex valueIndex, T value) {
  const std::optional<uint64_t> position = ValueIndexPosition(valueIndex, array.size());
  if (!position) return false;
  array.WritableData()[*position] = value;
  return true;
}

// A flag per value index, the four special value indexes -4 to -1 in front of the real ones.
// Flags of value indexes outside it read false and are never written.
class TValueIndexFlags {
 public:
  static constexpr uint64_t offset = SpecialValueIndexCount;

  // Room for the special value indexes and positiveSize real ones, all cleared.
  void Reset(int32_t positiveSize);
  // The stored size minus the special places; a stored size below them is reported (without
  // throwing) and the difference still returned.
  int64_t size() const;
  bool Get(TValueIndex valueIndex) const;
  bool Set(TValueIndex valueIndex, bool value);

 private:
  std::vector<uint8_t> FFlags;
};

// Large per-node arrays of trees that are gone, kept for the next build: over ten million records,
// touching fresh pages costs more than filling them. The pool keeps a few arrays of each element type
// that the records level uses, the largest, and is shared by all threads.
namespace TreeArrayPool {
// Arrays smaller than this are neither kept nor taken.
inline constexpr uint64_t PooledBytes = uint64_t{1} << 20;
// A kept vector that holds at least n elements, cut to n; an empty one when none does. Elements that
// the vector held before are left as they were: the caller writes every element.
std::vector<int32_t> TakeInt32(uint64_t n);
std::vector<TDataRecord> TakeRecords(uint64_t n);
std::vector<double> TakeDoubles(uint64_t n);
void Give(std::vector<int32_t>&& vector);
void Give(std::vector<TDataRecord>&& vector);
void Give(std::vector<double>&& vector);
}  // namespace TreeArrayPool

// Sizes array to n elements for a build that writes every one of them: a kept vector of the pool
// where the array is empty and large, else SetLength.
template <class T>
void SizeForOverwrite(TMemoryMappedFileArray<T>& array, uint64_t n) {
  if (array.empty() && !array.IsFileMapped() && n * sizeof(T) >= TreeArrayPool::PooledBytes) {
    std::vector<T> kept;
    if constexpr (std::is_same_v<T, double>)
      kept = TreeArrayPool::TakeDoubles(n);
    else if constexpr (std::is_same_v<T, TDataRecord>)
      kept = TreeArrayPool::TakeRecords(n);
    else
      kept = TreeArrayPool::TakeInt32(n);
    if (kept.size() == n) {
      array = TMemoryMappedFileArray<T>(std::move(kept));
      return;
    }
  }
  array.SetLength(n);
}

// Gives an array's own large vector to the pool; the array is empty afterwards.
template <class T>
void GiveToPool(TMemoryMappedFileArray<T>& array) {
  if (array.size() * sizeof(T) < TreeArrayPool::PooledBytes) return;
  TreeArrayPool::Give(array.TakeVector());
}

// The table of a stored tree: saving writes the table's UID (empty for none); loading requires the
// UID read to be that of table, and reports an assertion otherwise.
void tofromStreamTableRef(const TLoadSave& ls, TStream& stream, const TTable* table);

// The display names of the types in set, in increasing order, each followed by separator, the last
// separator removed.
std::string DataTypeNames(TAttributeDataTypeSet set, std::string_view separator);

}  // namespace DudizezAzevoz

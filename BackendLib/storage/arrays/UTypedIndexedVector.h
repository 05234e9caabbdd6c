#pragma once

#include "UAssert.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/arrays/UValueIndex.h"
#include "storage/arrays/UDataRecord.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace typed_index_detail {

inline int64_t PositionOf(int32_t index) { return index; }
inline int64_t PositionOf(TDataRecord record) { return record.Index; }

}  // namespace typed_index_detail

// Reads an array by an index of its own kind: the element of index i is at position i + Offset, so
// that negative codes (the special value indexes) have their places in front.
template <class Array, class Index, int32_t Offset>
class TTypedIndexedVectorReadOnly : public Array {
  using inherited = Array;

 public:
  using value_type = typename Array::value_type;

  TTypedIndexedVectorReadOnly() = default;
  explicit TTypedIndexedVectorReadOnly(std::vector<value_type>&& values) : Array(std::move(values)) {
    LU_ASSERT(inherited::size() >= offset);
  }

  static constexpr uint64_t offset = static_cast<uint64_t>(Offset);

  const value_type& operator[](Index index) const { return inherited::operator[](Position(index)); }
  const value_type& at(Index index) const {
    const uint64_t position = Position(index);
    LU_ASSERT(position < inherited::size());
    return inherited::operator[](position);
  }
  // The number of elements at the ordinary indexes 0 and up.
  uint64_t positive_size() const {
    LU_ASSERT(inherited::size() >= offset);
    return inherited::size() - offset;
  }

 protected:
  static uint64_t Position(Index index) {
    return static_cast<uint64_t>(typed_index_detail::PositionOf(index) + Offset);
  }
};

// The same with write access; writing a shared (mapped) array copies it into memory first.
template <class Array, class Index, int32_t Offset>
class TTypedIndexedVector : public TTypedIndexedVectorReadOnly<Array, Index, Offset> {
  using inherited = TTypedIndexedVectorReadOnly<Array, Index, Offset>;

 public:
  using value_type = typename inherited::value_type;
  using inherited::inherited;
  using inherited::operator[];

  value_type& operator[](Index index) { return this->WritableData()[inherited::Position(index)]; }
  void Set(Index index, const value_type& value) { (*this)[index] = value; }
};

// One element per record of the item's table.
template <class Array>
using TRecordIndexedStore = TTypedIndexedVector<Array, TDataRecord, 0>;

template <class T>
class TRecordIndexedMemoryMappedVector : public TRecordIndexedStore<TMemoryMappedFileArray<T>> {
 public:
  TRecordIndexedMemoryMappedVector() = default;
  explicit TRecordIndexedMemoryMappedVector(std::vector<T>&& values) {
    TMemoryMappedFileArray<T> array(std::move(values));
    this->Swap(array);
  }
};

// One element per value index, the four special value indexes -4 to -1 first.
template <class T>
class TValueIndexedMemoryMappedFileArray
    : public TTypedIndexedVector<TMemoryMappedFileArray<T>, TValueIndex, SpecialValueIndexCount> {
  using inherited = TTypedIndexedVector<TMemoryMappedFileArray<T>, TValueIndex, SpecialValueIndexCount>;

 public:
  using inherited::inherited;
};

// An in-memory vector kept per value index: entry v is at v + SpecialValueIndexCount, so that the
// special value indexes -4 to -1 come first. For working arrays that are never shared or mapped.
template <typename T>
class TValueIndexedVector : public std::vector<T> {
 public:
  using inherited = std::vector<T>;
  static constexpr int32_t offset = SpecialValueIndexCount;

  TValueIndexedVector() = default;
  // Room for positiveSize real value indexes plus the special ones, all set to value.
  TValueIndexedVector(int32_t positiveSize, const T& value)
      : inherited(static_cast<std::size_t>(positiveSize) + offset, value) {}

  T& operator[](TValueIndex valueIndex) {
    LU_ASSERT(inherited::size() >= offset);
    return inherited::operator[](static_cast<std::size_t>(valueIndex + offset));
  }
  const T& operator[](TValueIndex valueIndex) const {
    LU_ASSERT(inherited::size() >= offset);
    return inherited::operator[](static_cast<std::size_t>(valueIndex + offset));
  }
  // The number of real value indexes (entries beyond the special ones).
  int32_t positive_size() const { return static_cast<int32_t>(inherited::size()) - offset; }
};

}  // namespace DudizezAzevoz

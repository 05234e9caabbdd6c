#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace lu {

// A hash map from variable-length sequences of int32 to an int32. Every key is appended to one
// int32 vector as [length, element 1, ..., element n]; the table itself holds only (offset of the
// key in that vector, value), so millions of short keys cost one vector and one table.
class unordered_vararray_map {
 public:
  // Room for expectedEntries keys before the table first grows (32 buckets when 0).
  explicit unordered_vararray_map(std::size_t expectedEntries);
  ~unordered_vararray_map();
  unordered_vararray_map(const unordered_vararray_map&) = delete;
  unordered_vararray_map& operator=(const unordered_vararray_map&) = delete;

  // Appends the key and looks it up. A new key is stored with value; a present key keeps its value
  // and its appended copy is taken off again. Returns the offset of the stored key, its value and
  // whether it was inserted. A key of more than 2^31 - 1 elements, or a key vector beyond 2^31
  // elements, is a broken invariant; a table
  // that cannot grow throws std::length_error "insert overflow".
  struct insert_result {
    int64_t offset;
    int32_t value;
    bool inserted;
  };
  insert_result insert(std::span<const int32_t> key, int32_t value);

  // Room for that many key-vector elements (keys and their length entries) before it grows.
  void reserve_keys(std::size_t elements);
  std::size_t size() const;
  // The key vector: every stored key once, in the order of first insertion.
  const std::vector<int32_t>& keys() const { return FKeys; }
  // Hands the key vector over; the map is empty afterwards.
  std::vector<int32_t> release_keys();

 private:
  struct table;
  std::vector<int32_t> FKeys;
  std::unique_ptr<table> FTable;
};

}  // namespace lu

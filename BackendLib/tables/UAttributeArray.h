#pragma once

// The attributes a table owns, in their order. Every change of such a list, made through the table's
// operations or past them, counts in one process-wide generation: the data set checks its attribute
// cache against the tables only when the generation moved since its last check.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TTableItem;

// Counts a change of an attribute list, of the tables of a data set or of an attribute's UID.
void NoteAttributeListChange();
uint64_t AttributeListGeneration();

class TAttributeArray {
 public:
  using value_type = std::unique_ptr<TTableItem>;
  using const_iterator = std::vector<value_type>::const_iterator;

  TAttributeArray() = default;
  TAttributeArray(const TAttributeArray&) = delete;
  TAttributeArray& operator=(const TAttributeArray&) = delete;
  // Out of line, where an item is a complete type.
  TAttributeArray(TAttributeArray&& other) noexcept;
  TAttributeArray& operator=(TAttributeArray&& other) noexcept;
  ~TAttributeArray();

  size_t size() const { return FItems.size(); }
  bool empty() const { return FItems.empty(); }
  const_iterator begin() const { return FItems.begin(); }
  const_iterator end() const { return FItems.end(); }
  const value_type& operator[](size_t index) const { return FItems[index]; }

  void push_back(value_type item);
  // Takes the item at the position out of the list.
  value_type Extract(size_t index);
  // Puts the item in the position's place and gives back the one that was there.
  value_type Replace(size_t index, value_type item);
  void clear();

 private:
  std::vector<value_type> FItems;
};

}  // namespace DudizezAzevoz

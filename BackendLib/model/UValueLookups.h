#pragma once

#include "storage/arrays/UValueIndex.h"

#include <cstdint>

namespace DudizezAzevoz {

// What the engines read of the helper items that an item makes for its values on first use, without
// knowing their classes: the order in which its values are listed and their colours. The item hands
// them out (TTableItem::SortPositions, TTableItem::ValueColors).

// The position at which each value index is listed.
class ISortPositions {
 public:
  // 0 for every index when the order failed; -1337 counts as -3. An index outside -4 .. count - 1 is a
  // broken invariant.
  virtual int32_t SortPosition(TValueIndex index) = 0;
  // The order could not be computed: its positions are then no order.
  virtual bool SortOrderFailed() = 0;

 protected:
  ~ISortPositions() = default;
};

// The colour of each value index.
class IValueColors {
 public:
  // Opaque ARGB: the value's colour, the empty value's colour for -2, 0xFFFFFFFF for the other specials
  // and for indexes beyond the colours.
  virtual uint32_t ValueColor(TValueIndex index) = 0;

 protected:
  ~IValueColors() = default;
};

}  // namespace DudizezAzevoz

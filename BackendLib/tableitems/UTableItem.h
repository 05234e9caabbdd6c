#pragma once

#include <cstdint>

namespace DudizezAzevoz {

// An item of a table: an attribute, a control, an action. Only what the storage
// layer asks of items is here so far.
class TTableItem {
 public:
  virtual ~TTableItem() = default;

  // The record's position in the item's list of unique values.
  virtual int32_t ValueIndexOfRecord(int32_t record) const = 0;
};

}  // namespace DudizezAzevoz

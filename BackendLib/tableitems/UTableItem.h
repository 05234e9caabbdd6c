#pragma once

#include "uid/UUID.h"

#include <cstdint>

namespace DudizezAzevoz {

class TTable;

// An item of a table: an attribute, a control, an action. Only what the storage
// layer asks of items is here so far.
class TTableItem {
 public:
  TUID FUID;
  TTable* FTable = nullptr;

  virtual ~TTableItem() = default;

  // An item of a table must have an identifier (assertion).
  TUID UID() const;
  TTable* Table() const { return FTable; }

  // The record's position in the item's list of unique values.
  virtual int32_t ValueIndexOfRecord(int32_t record) const = 0;
};

}  // namespace DudizezAzevoz

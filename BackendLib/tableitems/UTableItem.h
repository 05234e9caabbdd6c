#pragma once

#include "uid/UUID.h"

#include <cstdint>
#include <set>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;
class TTable;

// A set of UIDs in the binary form: a 4-byte count, then each UID as text.
void tofromUIDSet(const TLoadSave& ls, TStream& stream, std::set<TUID>& set);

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

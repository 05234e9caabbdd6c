#pragma once

#include "storage/arrays/ULUBitArray.h"

#include <cstdint>

namespace DudizezAzevoz {

class TLoadSave;
class TTable;

// A set of records of one table: one bit per record, the number of set bits, and a change counter
// that grows with every change, so that holders can tell that the set changed.
class TRecordSelection {
 public:
  // Empty; sized to the table's records unless skipSizing, and only when the table is initialized
  // (an uninitialized table is not asked for its record count).
  explicit TRecordSelection(TTable* table, bool skipSizing = false);

  // False outside the size.
  bool IsSelected(int32_t record) const { return record >= 0 && record < FBits.PositiveSize() && FBits[record]; }
  // Nothing for a record outside the size or one already selected (deselected): a selection kept
  // across a reload may be asked for records that the table no longer has, or does not have yet.
  void Select(int32_t record);
  void Deselect(int32_t record);
  // Clearing an empty selection does not count as a change.
  void Clear();
  // Every bit flips: the other records become the selection, and each flipped bit counts as a change.
  void Invert();
  // Resized to the table's current record count, then cleared.
  void ResetToTable();

  // "SelectedCount", then the bits on the same node. The change counter is not stored: a loaded
  // selection keeps its own. A failed load leaves the selection as it was.
  void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node);

  int32_t Size() const { return FBits.PositiveSize(); }
  int32_t SelectedCount() const { return FSelectedCount; }
  uint64_t Version() const { return FVersion; }
  TTable* Table() const { return FTable; }
  // Bit i is record i; read by those that copy a whole set at once.
  const TLUBitArray& Bits() const { return FBits; }

 private:
  uint64_t FVersion = 0;
  int32_t FSelectedCount = 0;
  TTable* FTable;
  TLUBitArray FBits;
};

}  // namespace DudizezAzevoz

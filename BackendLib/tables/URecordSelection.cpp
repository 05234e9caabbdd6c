/*
 * Keeps the selected records of a table as bits, with a running count and a version that holders
 * compare. Changes to single records go through guards that keep the count equal to the set bits.
 * Resizing discards the selection.
 */
#include "tables/URecordSelection.h"

#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <utility>

namespace DudizezAzevoz {

TRecordSelection::TRecordSelection(TTable* table, bool skipSizing) : FTable(table) {
  if (!skipSizing && table && table->Initialized()) FBits.SetSize(table->DataCount(), 0);
}

void TRecordSelection::Select(int32_t record) {
  if (record < 0 || record >= FBits.PositiveSize() || FBits[record]) return;
  FBits.SetBit(record, true);
  ++FSelectedCount;
  ++FVersion;
}

void TRecordSelection::Deselect(int32_t record) {
  if (record < 0 || record >= FBits.PositiveSize() || !FBits[record]) return;
  FBits.SetBit(record, false);
  --FSelectedCount;
  ++FVersion;
}

void TRecordSelection::Clear() {
  if (FSelectedCount > 0) ++FVersion;
  FBits.Fill(false);
  FSelectedCount = 0;
}

void TRecordSelection::Invert() {
  const int32_t size = FBits.PositiveSize();
  for (int32_t record = 0; record < size; ++record) FBits.SetBit(record, !FBits[record]);
  // With 5 records and 2 selected, 3 become selected and the version grows by 5.
  FSelectedCount = size - FSelectedCount;
  FVersion += static_cast<uint64_t>(size);
}

void TRecordSelection::ResetToTable() {
  // The table must not be null here, though the constructor accepts null.
  FBits.SetSize(FTable->DataCount(), 0);
  Clear();
}

void TRecordSelection::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  int32_t selectedCount = FSelectedCount;
  ls.tofromInt(node, selectedCount, "SelectedCount", 0);
  if (ls.isSaving()) {
    FBits.tofromXML(ls, node);
    return;
  }
  // Reading into a local first means a throw leaves both bits and count untouched.
  TLUBitArray bits;
  bits.tofromXML(ls, node);
  FBits = std::move(bits);
  FSelectedCount = selectedCount;
}

}  // namespace DudizezAzevoz

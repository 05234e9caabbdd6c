/*
 * Turns a control's selection of value indexes into a narrowed record mask. ApplyToRecordMask
 * reports the control's filter attribute as a dependency, has SelectedValueTable ask IsSelected
 * once per value index, and lets NarrowRecordMask look each record up in that table. The table and
 * the lookup share the offset SpecialCount, so the two must change together.
 */
#include "controls/UTableItemSelectedValueIndexes.h"

#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UTable.h"

#include <algorithm>

namespace DudizezAzevoz {

namespace {

// Value index v is kept at v + 4, so the specials from -4 up have their place.
constexpr int32_t SpecialCount = 4;

}  // namespace

TTableItemSelectedValueIndexes::TTableItemSelectedValueIndexes(TTable* table) : TWithOutput(table) {}

TTableItemSelectedValueIndexes::TTableItemSelectedValueIndexes(TTable* table, const TTableItemControl& control)
    : TWithOutput(table) {
  FBasedOnTableItemRef.UID = control.UID();
  FBasedOnTableItemRef.Name.clear();
}

void TTableItemSelectedValueIndexes::ClearOutput() {
  TWithOutput::ClearOutput();
  RecreateOutput();
}

std::vector<bool_t> SelectedValueTable(const TTableItemSelectedValueIndexes::TOutput& output, int32_t valueCount) {
  // A negative count is taken as 0, so the special slots are there even for an attribute without
  // values. A count of 3 gives 7 elements, for the value indexes -4 to 2.
  std::vector<bool_t> selected(static_cast<size_t>(std::max(valueCount, 0) + SpecialCount));
  for (size_t i = 0; i < selected.size(); ++i) {
    selected[i] = output.IsSelected(static_cast<TValueIndex>(i) - SpecialCount) ? 1 : 0;
  }
  return selected;
}

void NarrowRecordMask(TMemoryMappedFileArray<bool_t>& mask, const TMemoryMappedFileArray<int32_t>& valueIndexes,
                      const std::vector<bool_t>& selected) {
  // The pass reads the value indexes at the mask's record numbers, so a shorter array would be
  // read past its end.
  LU_ASSERT(mask.size() == valueIndexes.size());
  const int32_t* values = valueIndexes.data();
  const bool_t* table = selected.data();
  const auto limit = static_cast<uint32_t>(selected.size());
  // A value index outside the attribute's range is no selected value.
  NarrowMaskBy(mask, [&](uint64_t r) -> bool_t {
    // Unsigned arithmetic lets one comparison check both ends: -4 gives slot 0, while -5 wraps to
    // 4294967295 and fails the limit.
    const uint32_t slot = static_cast<uint32_t>(values[r]) + static_cast<uint32_t>(SpecialCount);
    return slot < limit ? static_cast<bool_t>(table[slot] != 0) : bool_t{0};
  });
}

void TTableItemSelectedValueIndexes::TOutput::ApplyToRecordMask(TMemoryMappedFileArray<bool_t>& mask,
                                                                TTableItemControl& control,
                                                                const TDependencyCallback& deps) const {
  TTableItem* attribute = control.FindFilterAttribute();
  LU_ASSERT_MSG(attribute != nullptr, "The control has no filter attribute.");
  deps(attribute->UID());
  LU_ASSERT(control.Table() != nullptr);
  const TTableItemInstantiatedValueIndexes* indexes = GetInstantiatedValueIndexesItem(*control.Table(), attribute);
  NarrowRecordMask(mask, indexes->FRecordValueIndexes, SelectedValueTable(*this, attribute->UniqueValueCount()));
}

// The arguments stay untouched, so a caller may read them only after true.
bool TTableItemSelectedValueIndexes::TOutput::SelectedValueRange(TValueIndex&, TValueIndex&, bool&) const {
  return false;
}

}  // namespace DudizezAzevoz

#include "tableitems/system/UTableItemSortOrder.h"

#include "UAssert.h"
#include "application/UApplication.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

void TTableItemSortOrder::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  tofromInt32List(ls, stream, FSortPositions);
  ls.tofromBinary32(stream, FOriginalUniqueValueCount);
}

int32_t TTableItemSortOrder::SortPosition(TValueIndex index) {
  EnsureInitialized();
  if (!FFatalErrors.empty()) return 0;
  const TOutput& output = *TypedOutput();
  if (index == RestValueIndex) index = ErrorValueIndex;
  LU_ASSERT_REPORT(index >= -SpecialValueIndexCount && index < output.FOriginalUniqueValueCount,
                   "Index >= -SpecialValueIndexCount && Index < Output().FOriginalUniqueValueCount", __LINE__, "");
  int32_t result = 0;
  if (!output.FSortPositions.empty()) {
    result = output.FSortPositions[static_cast<size_t>(index + SpecialValueIndexCount)];
  } else {
    result = index >= 0 ? index : output.FOriginalUniqueValueCount - index - 1;
  }
  LU_ASSERT_REPORT(result >= 0 && result < output.FOriginalUniqueValueCount + SpecialValueIndexCount,
                   "result >= 0 && result < Output().FOriginalUniqueValueCount + SpecialValueIndexCount", __LINE__, "");
  return result;
}

void TTableItemSortOrder::InitializeImpl() {
  TTableItem* basedOn = BasedOnTableItem(RegisterDependencyCallback());
  basedOn->EnsureInitialized();
  TOutput& output = *TypedEditableOutput();
  output.FOriginalUniqueValueCount = basedOn->UniqueValueCount();
  // A custom sort evaluates its sort expression per value, which needs the expression engine.
  if (basedOn->FComputedDisplaySettings.UseCustomSort)
    throw lu::exception("Custom sort orders need the expression engine, which is not available");
  LU_ASSERT(Table() && Table()->GetApplication());
  SetComputedDisplaySettings(Table()->GetApplication()->DisplaySettings.OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz

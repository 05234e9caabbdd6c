#include "tableitems/system/UTableItemUniqueValueFrequencies.h"

#include "UAssert.h"
#include "application/UApplication.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

void TTableItemUniqueValueFrequencies::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  tofromInt32List(ls, stream, FUniqueValueFrequencies);
}

int32_t TTableItemUniqueValueFrequencies::Frequency(TValueIndex index) {
  const std::vector<int32_t>& frequencies = TypedInitializedOutput()->FUniqueValueFrequencies;
  const int64_t position = static_cast<int64_t>(index) + SpecialValueIndexCount;
  LU_ASSERT_REPORT(position >= 0 && position < static_cast<int64_t>(frequencies.size()),
                   "index >= 0 && index < FUniqueValueFrequencies.size()", __LINE__, "");
  return frequencies[static_cast<size_t>(position)];
}

void TTableItemUniqueValueFrequencies::InitializeImpl() {
  TTableItem* basedOn = BasedOnTableItem(RegisterDependencyCallback());
  basedOn->EnsureInitialized();
  std::vector<int32_t> frequencies(static_cast<size_t>(basedOn->UniqueValueCount() + SpecialValueIndexCount), 0);
  for (const TValueIndex index : basedOn->UniqueValueOfDataRecords()) {
    const int64_t position = static_cast<int64_t>(index) + SpecialValueIndexCount;
    LU_ASSERT(position >= 0 && position < static_cast<int64_t>(frequencies.size()));
    ++frequencies[static_cast<size_t>(position)];
  }
  TypedEditableOutput()->FUniqueValueFrequencies = std::move(frequencies);
  LU_ASSERT(Table() && Table()->GetApplication());
  SetComputedDisplaySettings(Table()->GetApplication()->DisplaySettings.OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz

#include "tableitems/system/UTableItemValuesUnique.h"

#include "UAssert.h"
#include "application/UApplication.h"
#include "lu/exception.h"
#include "service/UProfileTiming.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Read from the records themselves: values without records (empty bins, clusters) must not make a
// repeated value look unique. A record with a special value has none of its own, and counts of
// unique values and of values need not treat it alike.
bool EveryRecordHasItsOwnValue(const TMemoryMappedFileArray<int32_t>& valueIndexes) {
  std::vector<int32_t> sorted(valueIndexes.data(), valueIndexes.data() + valueIndexes.size());
  std::sort(sorted.begin(), sorted.end());
  return (sorted.empty() || sorted.front() >= 0) && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

}  // namespace

void TTableItemValuesUnique::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  uint8_t unique = FValuesUnique ? 1 : 0;
  ls.tofromBinary8(stream, unique);
  FValuesUnique = unique != 0;
}

TTableItemValuesUnique* TTableItemValuesUnique::Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                       AttributeAvailability availability, const TUID& uid) {
  auto settings = std::make_unique<TSettings>();
  settings->ForAttribute.UID = uid;
  return AddCacheableTemporaryItem<TTableItemValuesUnique>(table, name, use, availability, std::move(settings));
}

void TTableItemValuesUnique::InitializeImpl() {
  TProfileTiming profile("are Records unique", "Initialize", ptcDetailFilterData, UID());
  TTableItem* input = GetDependencyItem(TypedSettings().ForAttribute.UID, loSearchCurrentTableOnly);
  if (!input) throw lu::exception("are values unique: input is not optional");
  TTableItemInstantiatedValueIndexes* values = GetInstantiatedValueIndexesItem(*input->Table(), input);
  TypedEditableOutput()->FValuesUnique = EveryRecordHasItsOwnValue(values->FRecordValueIndexes);
  LU_ASSERT_REPORT(Table() && Table()->GetApplication(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(Table()->GetApplication()->DisplaySettings.OverrideWith(FDisplaySettings));
  profile.End();
}

}  // namespace DudizezAzevoz

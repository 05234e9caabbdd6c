#include "tableitems/system/UTableItemValuesUnique.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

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
// More records than values below the largest index cannot all differ; else one flag per value
// finds a repeat, or a sort where the indexes are far more than the records.
bool EveryRecordHasItsOwnValue(const TMemoryMappedFileArray<int32_t>& valueIndexes) {
  if (valueIndexes.size() == 0) return true;
  const auto [lowest, highest] = std::minmax_element(valueIndexes.begin(), valueIndexes.end());
  if (*lowest < 0 || valueIndexes.size() > static_cast<uint64_t>(*highest) + 1) return false;
  if (static_cast<uint64_t>(*highest) / 8 > valueIndexes.size()) {
    std::vector<int32_t> sorted(valueIndexes.begin(), valueIndexes.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  }
  std::vector<bool> seen(static_cast<size_t>(*highest) + 1, false);
  for (const int32_t v : valueIndexes) {
    if (seen[static_cast<size_t>(v)]) return false;
    seen[static_cast<size_t>(v)] = true;
  }
  return true;
}

}  // namespace

void TTableItemValuesUnique::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  uint8_t unique = FValuesUnique ? 1 : 0;
  ls.tofromBinary8(stream, unique);
  FValuesUnique = unique != 0;
}

bool TTableItem::ValuesUnique() {
  auto* item = CreateValuesUniqueItem(*Table(), "is unique", taUniqueValuesUnique, aaPrivate, UID());
  return static_cast<TTableItemValuesUnique::TOutput*>(item->InitializedOutput())->FValuesUnique;
}

TTableItemValuesUnique* CreateValuesUniqueItem(TTable& table, const std::string& name, TTmpAttributeUse use,
                                               AttributeAvailability availability, const TUID& uid) {
  auto settings = std::make_unique<TTableItemValuesUnique::TSettings>();
  settings->ForAttribute.UID = uid;
  return AddCacheableTemporaryItem<TTableItemValuesUnique>(table, name, use, availability, std::move(settings));
}

void TTableItemValuesUnique::InitializeImpl() {
  TProfileTiming profile("are Records unique", "Initialize", ptcDetailFilterData, UID());
  TTableItem* input = GetDependencyItem(TypedSettings().ForAttribute.UID, loSearchCurrentTableOnly);
  if (!input) throw lu::exception("are values unique: input is not optional");
  TTableItemInstantiatedValueIndexes* values = GetInstantiatedValueIndexesItem(*input->Table(), input);
  TypedEditableOutput()->FValuesUnique = EveryRecordHasItsOwnValue(values->FRecordValueIndexes);
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
  profile.End();
}

}  // namespace DudizezAzevoz

#include "tableitems/system/UTableItemEndUserStateFilterList.h"

#include "UAssert.h"
#include "application/UApplication.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <cstdint>

namespace DudizezAzevoz {

void TEndUserStateFilterList::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  int32_t count = static_cast<int32_t>(Filters.size());
  ls.tofromBinary32(stream, count);
  if (ls.isSaving()) {
    for (TControlRef& filter : Filters) ls.tofromBinaryUID(stream, filter.UID);
    return;
  }
  // The list grows as entries arrive: a damaged count fails at the end of the stream instead of
  // allocating first, and a negative one reads as an empty list.
  Filters.clear();
  for (int32_t i = 0; i < count; ++i) {
    TControlRef filter;
    ls.tofromBinaryUID(stream, filter.UID);
    Filters.push_back(filter);
  }
}

void TEndUserStateFilterList::InitializeImpl() {
  TypedEditableOutput()->Filters = FInput;
  LU_ASSERT_REPORT(Table() && Table()->GetApplication(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(Table()->GetApplication()->DisplaySettings.OverrideWith(FDisplaySettings));
}

luhash_t TEndUserStateFilterList::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  std::vector<luhash_t> entries;
  entries.reserve(FInput.size());
  for (const TControlRef& filter : FInput) entries.push_back(HashList({luhash_t{filter.UID.p1, filter.UID.p2}}));
  return HashList({base, HashList(entries)});
}

}  // namespace DudizezAzevoz

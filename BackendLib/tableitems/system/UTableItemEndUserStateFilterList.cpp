/*
 * Carries the filters held in FInput to readers: initialization copies them into the output, and
 * the input hash folds in their UIDs, so a list with other UIDs hashes differently. Both steps
 * read FInput directly, so the list has to be in place before the item initializes again.
 */
#include "tableitems/system/UTableItemEndUserStateFilterList.h"

#include "UAssert.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <cstdint>

namespace DudizezAzevoz {

void TEndUserStateFilterList::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinaryControlRefUIDs(stream, Filters);
}

void TEndUserStateFilterList::InitializeImpl() {
  TypedEditableOutput()->Filters = FInput;
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

luhash_t TEndUserStateFilterList::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  // An empty base hash is passed on as it is, so that the caller still sees it as empty.
  if (HashIsEmpty(base)) return base;
  std::vector<luhash_t> entries;
  entries.reserve(FInput.size());
  for (const TControlRef& filter : FInput) entries.push_back(HashList({luhash_t{filter.UID.p1, filter.UID.p2}}));
  return HashList({base, HashList(entries)});
}

}  // namespace DudizezAzevoz

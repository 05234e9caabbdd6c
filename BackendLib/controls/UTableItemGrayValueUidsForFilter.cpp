/*
 * Holds a list of UIDs handed in from outside and offers it as an initialized output, so that a
 * changed list invalidates its readers: the setter de-initializes on a change, the input hash
 * includes the list, and initialization copies it.
 */
#include "controls/UTableItemGrayValueUidsForFilter.h"

#include "UAssert.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UInitializationState.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

namespace DudizezAzevoz {

void TTableItemGrayValueUidsForFilter::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDOrNull(node, Filter, "Filter");
}

void TTableItemGrayValueUidsForFilter::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryUIDVector(stream, GrayValueTableItems);
}

void TTableItemGrayValueUidsForFilter::SetGrayValueTableItems(const std::vector<TUID>& uids) {
  // Vectors compare in order, so the same UIDs in another order count as a change.
  if (uids == FGrayValueTableItems) return;
  FGrayValueTableItems = uids;
  DeInitialize("setGrayValueTableItems");
}

luhash_t TTableItemGrayValueUidsForFilter::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  // An empty base hash is passed on as it is; mixing in the list would make it look like a usable
  // one.
  if (HashIsEmpty(base)) return base;
  std::vector<luhash_t> uids;
  uids.reserve(FGrayValueTableItems.size());
  for (const TUID& uid : FGrayValueTableItems) uids.push_back(HashList({luhash_t{uid.p1, uid.p2}}));
  return HashList({base, HashList(uids)});
}

void TTableItemGrayValueUidsForFilter::InitializeImpl() {
  TypedEditableOutput()->GrayValueTableItems = FGrayValueTableItems;
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz

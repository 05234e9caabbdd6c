#pragma once

#include "controls/UFilterGrayValues.h"
#include "tableitems/UTableItemDummy.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// For one dashboard item and the gray-value filters that act on it: per value of each filter,
// whether a record with that value passes the root filter and every control but the filter itself,
// and whether one passes the root filter at all. Reads the item's propagated selection and carries
// its flags back from the item's table along the join tree to the filters' tables.
class TTableItemCalculateGrayValues : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;

  // "VisibleData": the dashboard item's propagated selection.
  TTableItemRef FVisibleData;
  // "Filters": ordered by UID, each once; names stay empty.
  std::vector<TControlRef> FFilters;

  // The result per filter UID; a filter without a filter attribute or without a join path to the
  // item's table has none.
  std::map<TUID, TUniqueValuesVisible> FFilterValuesVisible;

  // The table's item over the propagated selection and the filters, new or the equal one it holds
  // already; not initialized.
  static TTableItemCalculateGrayValues* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                               AttributeAvailability availability, const TUID& visibleData,
                                               const std::vector<TControlRef>& filters);

  luhash_t HashOutput(const luhash_t& settingsHash) override;
  void ClearOutput() override;
  // After the base record: the entry count, then per entry in ascending UID order the filter UID and
  // both arrays. A damaged count is refused as a cache miss.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;

 protected:
  // A missing or wrong propagated selection: "data cache for gray-value calculation not found.";
  // a filter reference that names no gray-value filter: "Cast failed".
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

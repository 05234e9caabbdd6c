#pragma once

#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <vector>

namespace DudizezAzevoz {

// The dashboard item that a list of active selection filters is for: "DashboardItem".
struct TActiveSelectionFiltersSettings : TSettingsBase {
  TUID DashboardItem;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
};

// The end user's selection filters that act on one dashboard item: none for no item and for the
// active item itself (its own selection does not filter it), all of them for any other item.
class TTableItemActiveSelectionFilters
    : public TWithOutput<TTableItemActiveSelectionFilters,
                         TWithSettings<TTableItemActiveSelectionFilters, TTableItemDummy>> {
 public:
  using TSettings = TActiveSelectionFiltersSettings;
  struct TOutput : TOutputBase {
    std::vector<TControlRef> Filters;
    // The count, then each UID's text; names are not written and read back empty.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The global table's item for the dashboard item, new or the equal one it holds already.
  static TTableItemActiveSelectionFilters* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                  AttributeAvailability availability, const TUID& dashboardItem);

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

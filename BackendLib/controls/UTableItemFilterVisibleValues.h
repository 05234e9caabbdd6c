#pragma once

#include "controls/UFilterGrayValues.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// The visible values of one gray-value filter: the flags of the listed gray-value items ORed
// together, so that a value is available when one dashboard item the filter acts on finds a record
// for it. Without a listed item (the filter acts on no dashboard item) every value of its list is
// available, the special values where the data holds them; in the mode uhShowAll all are.
class TTableItemFilterValuesVisible
    : public TWithOutput<TTableItemFilterValuesVisible, TWithSettings<TTableItemFilterValuesVisible, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    std::vector<TUID> GrayValueTableItems;
    TControlRef Filter;
    // "GrayValueTableItems", then "Filter".
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };
  struct TOutput : TOutputBase {
    TUniqueValuesVisible UniqueValuesVisible;
    // AfterOtherFilters, then AfterRootFilter, each in the array stream form.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The table's item for the filter and the list, new or the equal one it holds already; not
  // initialized.
  static TTableItemFilterValuesVisible* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                               AttributeAvailability availability, const TFilterGrayValues& filter,
                                               const std::vector<TUID>& grayValueTableItems);

 protected:
  // A filter that is missing or no gray-value filter: "gray values table item required"; a listed UID
  // that names no gray-value item (the empty UID included): "gray values for filter-values visible not
  // found".
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

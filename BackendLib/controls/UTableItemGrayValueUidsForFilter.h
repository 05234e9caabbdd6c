#pragma once

#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"

#include <set>
#include <vector>

namespace DudizezAzevoz {

// A filter's companion that holds the UIDs of the gray-value items of the dashboard items the filter
// acts on, as the dashboard renderer last gave them; the filter's visible values depend on it.
class TTableItemGrayValueUidsForFilter
    : public TWithOutput<TTableItemGrayValueUidsForFilter,
                         TWithSettings<TTableItemGrayValueUidsForFilter, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TUID Filter;
    // "Filter": a child holding the filter's UID.
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };
  struct TOutput : TOutputBase {
    std::vector<TUID> GrayValueTableItems;
    // The UID list's stream form.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // Not a setting: the list is part of the input hash instead.
  std::vector<TUID> FGrayValueTableItems;

  // Replaces the list and de-initializes the item, and so whatever read it, only when the new list
  // differs in size or in any element.
  void SetGrayValueTableItems(const std::vector<TUID>& uids);

 protected:
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

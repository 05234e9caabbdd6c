#pragma once

#include "lu/enums.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"

#include <set>
#include <string>

namespace DudizezAzevoz {

LU_ENUM(TActiveItemType, aiNone, aiDashboardItem, aiFilter)

// Which element of the current dashboard the end user works with: a dashboard item or a filter
// control. What depends on the active element reads it here and is recomputed when it changes.
class TTableItemActiveDashboardItem : public TWithOutput<TTableItemActiveDashboardItem, TTableItemDummy> {
 public:
  struct TInput {
    TUID ItemId;
    TActiveItemType ItemType = aiNone;
  };
  struct TOutput : TOutputBase {
    TUID ItemId;
    TActiveItemType ItemType = aiNone;
    // The type as a 32-bit number, then the UID's text; a type above aiFilter is refused on reading.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The same UID and type change nothing; anything else de-initializes the item and its dependants.
  void setInput(const TUID& itemId, TActiveItemType itemType);
  const TInput& Input() const { return FInput; }

 protected:
  void InitializeImpl() override;
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  TInput FInput;
};

}  // namespace DudizezAzevoz

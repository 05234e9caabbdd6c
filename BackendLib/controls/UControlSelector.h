#pragma once

#include "controls/UTableItemControl.h"
#include "uid/UUID.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TTable;

// The attribute selector: the end user picks attributes that charts and views use in its place. Its
// offered attributes, end-user state and selection are not built yet: it selects nothing, and a
// document that names one is refused.
class TControlSelector : public TTableItemControl {
 public:
  // As the class registry makes one for a document: refused with TableItemLoadError
  // "The table item class TControlSelector is not available.".
  explicit TControlSelector(TTable* table);

  // The attributes it selects as they apply to the item's table, in selection order; none yet.
  virtual std::vector<TUID> GetSelectedAttributeUIDsFor(const TTableItem& item) const;
  // Repairs the lists of offered attributes to what their references resolve to; without lists yet it
  // only de-initializes ("FixAllAttributes"). A selector without table is "Object is nullptr".
  void FixAllAttributes();

  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }

 protected:
  // For kinds made in code, which are not refused.
  struct TMadeInCode {};
  TControlSelector(TTable* table, TMadeInCode);

  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz

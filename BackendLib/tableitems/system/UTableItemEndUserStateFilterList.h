#pragma once

#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The selection filters the end user added during the session, in the order added. What depends on
// the set of active selection filters reads it here and is recomputed exactly when the list changes.
class TEndUserStateFilterList : public TWithOutput<TEndUserStateFilterList, TTableItemDummy> {
 public:
  using TInput = std::vector<TControlRef>;
  struct TOutput : TOutputBase {
    std::vector<TControlRef> Filters;
    // The count, then each UID's text; names are not written and read back empty.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The application changes the list and then de-initializes the item.
  TInput FInput;

 protected:
  void InitializeImpl() override;
  // The order of the entries is part of the hash; their names are not.
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;
};

}  // namespace DudizezAzevoz

#pragma once

#include "tableitems/UTableItemDummy.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

struct TDependencyCallback;

// The base of the companions that hold what the end user set on a control, one class per kind. A
// new state holds nothing and so selects the kind's default.
class TTableItemEndUserState : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;

  // Forgets a held state (de-initializing the item when one was held), so the default applies again.
  virtual void SetSelectionToDefault() = 0;
  // True when no state is held or the held one equals the default.
  virtual bool IsAtDefault(const TDependencyCallback& deps) = 0;
  // Whether the end user set a state that was not reset since.
  virtual bool HasState() const = 0;
  // Whether the value texts describe the default state.
  virtual bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) = 0;
};

}  // namespace DudizezAzevoz

#pragma once

#include "controls/UTableItemEndUserState.h"
#include "processmining/UProcessFilterState.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TFilterProcess;

// The condition the end user chose on a process filter, or the default while none is chosen; the
// filter's companion "ControlEndUserStateProcess" in the application's global table. The chosen
// state lives only in this object, never in documents.
class TEndUserStateProcess
    : public TWithOutput<
          TEndUserStateProcess,
          TWithBasedOnTableItem<TEndUserStateProcess, TTableItemEndUserState, TFilterProcess, TControlRef>> {
 public:
  struct TOutput : TOutputBase {
    TProcessFilterState State;
    // The state's binary form.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override { State.tofromStream(ToFrom, stream); }
  };

  explicit TEndUserStateProcess(TTable* table = nullptr);

  // Keeps the stored filter type: only Not and the activities go back to the default.
  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FState.has_value(); }
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  // Also tells the filter that its selection changed.
  void DeInitialize(std::string_view reason) override;

  // Stores the state and de-initializes the item, unless an equal state is stored already. The state
  // may be the item's own output.
  void setEndUserState(const TProcessFilterState& state);
  const std::optional<TProcessFilterState>& StoredState() const { return FState; }

 protected:
  void InitializeImpl() override;
  // The stored state is part of the input: two states never share a cached output, and a stored
  // default differs from none.
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  std::optional<TProcessFilterState> FState;
};

}  // namespace DudizezAzevoz

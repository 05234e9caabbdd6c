#pragma once

#include "controls/URangeState.h"
#include "controls/UTableItemEndUserState.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TFilterRange;

// The range the end user chose on a range filter, or the filter's default range while none is
// chosen; the filter's companion "ControlEndUserStateRange" in the application's global table. The
// chosen range lives only in this object, never in documents.
class TEndUserStateRange
    : public TWithOutput<TEndUserStateRange,
                         TWithBasedOnTableItem<TEndUserStateRange, TTableItemEndUserState, TFilterRange, TControlRef>> {
 public:
  struct TOutput : TOutputBase {
    TRangeState State;
    // The state's 19 bytes.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override { State.tofromStream(ToFrom, stream); }
  };

  using TWithOutput::TWithOutput;

  // The global table's companion of the filter, new or the equal one it holds already.
  static TEndUserStateRange* Create(TTable& globalTable, const TFilterRange& filter);

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FHasState; }
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  // Also tells the filter that its selection changed.
  void DeInitialize(std::string_view reason) override;

  // Stores the state and de-initializes the item, unless an equal state is stored already. The state
  // may be the item's own output.
  void setEndUserState(const TRangeState& state);
  // The based-on filter; "based-on table item not found or of wrong type" when it is gone or of
  // another kind.
  TFilterRange* GetRangeFilter(const TDependencyCallback& deps) { return BasedOnTableItem(deps); }
  // The filter's default value list as a range; the available range without one, 0 to 1 when the
  // default value fails.
  TRangeState GetDefaultState(const TDependencyCallback& deps);
  // Whether x lies in the range of the initialized output.
  bool Contains(double x);

 protected:
  void InitializeImpl() override;
  // The stored state is part of the input: two states never share a cached output.
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  TRangeState FState;
  bool FHasState = false;
};

}  // namespace DudizezAzevoz

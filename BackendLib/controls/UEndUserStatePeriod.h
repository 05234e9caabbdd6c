#pragma once

#include "controls/UPeriodState.h"
#include "controls/UTableItemEndUserState.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TFilterPeriod;
struct TFormatSettings;

// The period the end user chose on a period filter, or the filter's default period while none is
// chosen; the filter's companion "ControlEndUserStatePeriod" in the application's global table. The
// chosen period lives only in this object, never in documents.
class TEndUserStatePeriod
    : public TWithOutput<TEndUserStatePeriod, TWithBasedOnTableItem<TEndUserStatePeriod, TTableItemEndUserState,
                                                                    TFilterPeriod, TControlRef>> {
 public:
  struct TOutput : TOutputBase {
    TPeriodState State;
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override { State.tofromStream(ToFrom, stream); }
  };

  using TWithOutput::TWithOutput;
  ~TEndUserStatePeriod() override;

  // The global table's companion of the filter, new or the equal one it holds already.
  static TEndUserStatePeriod* Create(TTable& globalTable, const TFilterPeriod& filter);

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FHasState; }
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  // Also tells the filter that its selection changed.
  void DeInitialize(std::string_view reason) override;

  // Stores the normalized state and de-initializes the item, unless an equal state is stored already.
  // The state may be the item's own output.
  void setEndUserState(const TPeriodState& state, bool fixGranularity, bool clamp);
  // The based-on filter; "based-on table item not found or of wrong type" when it is gone or of
  // another kind.
  TFilterPeriod* FilterPeriod(const TDependencyCallback& deps) { return BasedOnTableItem(deps); }
  // The selection that the texts of a selection's text form give, starting from current; a list that
  // does not fit keeps current and says why in Message. A number or date text that does not read throws.
  static TPeriodState StateFromTexts(const std::vector<std::string>& texts, const TFormatSettings& settings,
                                     const TPeriodState& current);
  // The filter's default value as a selection; without one, the data's last year with nothing selected.
  TPeriodState DefaultState(const TDependencyCallback& deps);
  // The state brought within the filter's granularities (fixGranularity) and the data's sub-periods
  // (clamp); a non-empty Message is logged as a warning.
  TPeriodState NormalizeState(const TPeriodState& state, bool fixGranularity, bool clamp,
                              const TDependencyCallback& deps);

 protected:
  void InitializeImpl() override;
  // The stored state is part of the input: two selections never share a cached output.
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  TPeriodState FState;
  bool FHasState = false;
};

}  // namespace DudizezAzevoz

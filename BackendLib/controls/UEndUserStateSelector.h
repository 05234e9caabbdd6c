#pragma once

#include "controls/UControlSelector.h"
#include "controls/USelectorAvailableValues.h"
#include "controls/UTableItemEndUserState.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

struct TDefaultValues;

// The attributes the end user picked in one selector; without a pick of theirs the selector's default
// selection applies. It lives in the global table so that it outlasts the selector's recomputations.
class TEndUserStateSelector
    : public TWithOutput<TEndUserStateSelector, TWithBasedOnTableItem<TEndUserStateSelector, TTableItemEndUserState,
                                                                      TControlSelector, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    std::optional<std::vector<TUID>> Selection;
    // A presence byte, then the count and the UIDs; a count beyond the stream is an lu::exception.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TEndUserStateSelector(TTable* table = nullptr);

  // The explicit selection; none means the selector's default.
  std::optional<std::vector<TUID>> FSelection;

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FSelection.has_value(); }
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;

  // Holds the selection as the selector's offer allows it (KeepAvailableSelection); holding the list
  // already held changes nothing.
  void setEndUserState(const std::vector<TUID>& selection, bool allowEmpty);
  // The selector the state belongs to; "based-on table item not found or of wrong type" for none.
  TControlSelector* GetBasedOnSelector(const TDependencyCallback& deps);
  // The selection the selector's default value and offer give.
  std::vector<TUID> GetDefaultSelection(const TDependencyCallback& deps);

  // The selector reads its selection anew whenever the state is de-initialised.
  void DeInitialize(std::string_view reason) override;

 protected:
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;
  void InitializeImpl() override;
};

// The attributes value texts name, for the selector: texts that name nothing or a foreign attribute
// are logged and skipped; a well-formed UID of no item is "Object is nullptr".
std::vector<TUID> SelectorUIDsFromTexts(const std::vector<std::string>& texts, const TControlSelector& selector,
                                        const TDependencyCallback& deps);
// The list without empty UIDs and tree-root UIDs, in order.
std::vector<TUID> WithoutEmptyAndRootUIDs(const std::vector<TUID>& list);
// The UIDs that are offered and available, in order and with repetitions; an empty result becomes
// the first main entry when empty selection is not allowed.
std::vector<TUID> KeepAvailableSelection(const std::vector<TUID>& list, const TSelectorAvailableValuesState& available,
                                         bool allowEmpty);
// The selection a selector's default values give: none for a default with messages.
std::vector<TUID> DefaultSelectionFor(const TControlSelector& selector, const TDefaultValues& defaults,
                                      const TSelectorAvailableValuesState& available);

}  // namespace DudizezAzevoz

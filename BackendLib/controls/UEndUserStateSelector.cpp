#include "controls/UEndUserStateSelector.h"

#include "controls/UTableItemControl.h"

namespace DudizezAzevoz {

void TEndUserStateSelector::TOutput::tofromStream(const TLoadSave&, TStream&) {}

TEndUserStateSelector::TEndUserStateSelector(TTable* table) : TWithOutput(table) {}

void TEndUserStateSelector::SetSelectionToDefault() {}

bool TEndUserStateSelector::IsAtDefault(const TDependencyCallback&) { return true; }

bool TEndUserStateSelector::IsDefaultValues(const std::vector<std::string>&, const TDependencyCallback&) {
  return true;
}

void TEndUserStateSelector::setEndUserState(const std::vector<TUID>&, bool) {}

TControlSelector* TEndUserStateSelector::GetBasedOnSelector(const TDependencyCallback& deps) {
  return BasedOnTableItem(deps);
}

std::vector<TUID> TEndUserStateSelector::GetDefaultSelection(const TDependencyCallback&) { return {}; }

void TEndUserStateSelector::DeInitialize(std::string_view reason) { TWithOutput::DeInitialize(reason); }

luhash_t TEndUserStateSelector::CalcInputHash(const std::set<TUID>& dependencies) {
  return TWithOutput::CalcInputHash(dependencies);
}

void TEndUserStateSelector::InitializeImpl() {}

std::vector<TUID> SelectorUIDsFromTexts(const std::vector<std::string>&, const TControlSelector&,
                                        const TDependencyCallback&) {
  return {};
}

std::vector<TUID> WithoutEmptyAndRootUIDs(const std::vector<TUID>& list) { return list; }

std::vector<TUID> KeepAvailableSelection(const std::vector<TUID>& list, const TSelectorAvailableValuesState&, bool) {
  return list;
}

std::vector<TUID> DefaultSelectionFor(const TControlSelector&, const TDefaultValues&,
                                      const TSelectorAvailableValuesState&) {
  return {};
}

}  // namespace DudizezAzevoz

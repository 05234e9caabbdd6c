// The period filter's viewer protocol: its JSON, its requests and the texts of its selection.

#include "controls/UFilterPeriod.h"
#include "json/UJSONBuilder.h"

namespace DudizezAzevoz {

std::vector<std::string> TFilterPeriod::GetSelectedValueTexts(const TFormatSettings&,
                                                              const TDependencyCallback&) const {
  return {};
}

std::vector<std::string> TFilterPeriod::GetSelectedValueDisplayTexts(const TDependencyCallback&) { return {}; }

void TFilterPeriod::SetFilterValue(const std::string&) {}

TJSONObject TFilterPeriod::WriteJSON(const TDependencyCallback& deps) { return TFilterGrayValues::WriteJSON(deps); }

bool TFilterPeriod::IsComparePeriodShown(const TDependencyCallback&) { return false; }

std::string TFilterPeriod::DateRangeText(TDateTime, TDateTime, const TDependencyCallback&, bool) { return ""; }

void TFilterPeriod::StepForward(TPeriodState&) const {}

void TFilterPeriod::StepBackward(TPeriodState&) const {}

}  // namespace DudizezAzevoz

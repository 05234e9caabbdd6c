/*
 * Builds the filter part of a dashboard context from an item's settings and reads or writes it as
 * XML. FromSettings picks the period type and hands everything to the four-argument constructor,
 * which rebuilds the number of periods from its text. Both constructors take the expression
 * settings from one helper, so a change there reaches every filter part built by them.
 */
#include "model/UDashboardItemOrSettings.h"

#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings NumPeriodPreviousContextSettings() {
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genHTML};
}

}  // namespace

TDashboardItemFilters::TDashboardItemFilters() : NumPeriodPrevious(NumPeriodPreviousContextSettings(), "") {}

TDashboardItemFilters::TDashboardItemFilters(std::vector<TControlRef> activeFilterList,
                                             TPeriodFilterPrevious periodPreviousType,
                                             TExpressionString numPeriodPrevious,
                                             std::vector<TControlRef> userFiltersList)
    : ActiveFilterList(std::move(activeFilterList)),
      PeriodPreviousType(periodPreviousType),
      // The text only: every filter part keeps its own expression settings, so that parts assign.
      NumPeriodPrevious(NumPeriodPreviousContextSettings(), numPeriodPrevious.Text()),
      UserFiltersList(std::move(userFiltersList)) {}

TDashboardItemFilters TDashboardItemFilters::FromSettings(const TDashboardItemSettings& settings,
                                                          const TTable* table) {
  // The overload that looks at the table takes a reference, so the null test has to come before
  // the dereference.
  const TPeriodFilterPrevious type =
      table != nullptr ? settings.GetPeriodPreviousType(*table, NoDependencyTracking) : settings.GetPeriodPreviousType();
  return TDashboardItemFilters(settings.ActiveFiltersList, type,
                               settings.GetNumPeriodPreviousExpression(), settings.UserFiltersList);
}

void TDashboardItemFilters::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // UserFiltersList is not touched here, so a load leaves it as it was.
  ToFrom.tofromUIDNameList(node, ActiveFilterList, "ActiveFilterList");
  // The default passed here equals the member's initial value, and the two should change together.
  ToFrom.tofromEnum(node, PeriodPreviousType, "PeriodPreviousType", TPeriodFilterPrevious(pfpNone));
  ToFrom.tofromExpressionString(node, NumPeriodPrevious, "NumPeriodPrevious", "");
}

}  // namespace DudizezAzevoz

#include "dashboards/UPreviousPeriods.h"

#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "datasources/UKivTemporaryLevel.h"
#include "log/ULogging.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelContext.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>

namespace DudizezAzevoz {

namespace {

TFilterPeriod* AsPeriodFilter(TTableItem* item) {
  if (item == nullptr) return nullptr;
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
  return dynamic_cast<TFilterPeriod*>(control);
}

}  // namespace

TTableItem* TDashboardItemSettings::WarnAmbiguousComparePeriod(IModelContext& application,
                                                               bool ignoreSelectionFilters,
                                                               const TDependencyCallback& callback) const {
  const std::vector<TControlRef> filters = ActiveFiltersList;
  const std::vector<TControlRef> userFilters = application.CurrentSelectionFilters(callback);
  const TMultiDataSet& dataSet = application.MultiDataSet();
  TTableItem* candidate = nullptr;
  for (const TControlRef& ref : filters) {
    if (std::ranges::any_of(userFilters, [&](const TControlRef& entry) { return entry.UID == ref.UID; })) continue;
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(ref.UID);
    if (item == nullptr) continue;
    TFilterPeriod* period = AsPeriodFilter(item);
    if (period == nullptr) continue;
    if (candidate != nullptr) {
      Log("Warning: ambiguous compare-to period filter selected: could be either '" + candidate->ListName() +
          "' or '" + item->ListName() + "'.");
      break;
    }
    candidate = item;
    if (!ignoreSelectionFilters) {
      TTableItemControl* equal = application.FindControlWithSettings(period, userFilters, callback);
      // The end user's equal selection filter stands for the item's own one, when it lives in the
      // item's table; otherwise the search goes on.
      if (dynamic_cast<TFilterPeriod*>(equal) != nullptr) candidate = item->MatchItemInTable(equal, 0);
    }
  }
  return candidate;
}

TPreviousPeriodInfo TDashboardItemSettings::GetNumPeriodPrevious(IModelContext& application,
                                                                 bool ignoreSelectionFilters, bool skipWhenNone,
                                                                 const TDependencyCallback& callback) const {
  TPreviousPeriodInfo info;
  info.table = GetTable(application.MultiDataSet());
  info.type = GetPeriodPreviousType();
  if (!(skipWhenNone && info.type == pfpNone)) {
    info.compareItem = WarnAmbiguousComparePeriod(application, ignoreSelectionFilters, callback);
    info.comparePeriodFilter = AsPeriodFilter(info.compareItem);
  }
  if (info.type == pfpXPrevious) {
    const std::unique_ptr<TKiv> kiv =
        DetermineTypeOnTemporaryLevel(GetNumPeriodPreviousExpression(), info.table, nullptr, nullptr, &callback);
    // The count is the expression's value as it is; one that does not compile leaves 0.
    if (kiv->Errors.empty() && kiv->FEvalOut) info.count = static_cast<int32_t>(kiv->FEvalOut->AsInteger(nullptr));
  }
  return info;
}

TTableItem* TPreviousPeriodInfo::CompareItemInTable() const {
  if (compareItem == nullptr || table == nullptr) return nullptr;
  if (compareItem->Table() == table) return compareItem;
  return nullptr;
}

}  // namespace DudizezAzevoz

/*
 * Builds a temporary aggregate whose tree view has one level per requested attribute, copies the
 * period and filter settings into that view, and registers the aggregate with the table. All of
 * this must be done before registration, because ownership passes to the table there.
 */
#include "dashboards/UDashboardItemExpression.h"

#include "UAssert.h"
#include "attributes/UAttributeAggregate.h"
#include "controls/UTableItemControl.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>

namespace DudizezAzevoz {

TAttributeAggregate* CreateDashboardItemExpressionAttribute(
    const TDashboardItemSettings& settings, IModelReader& reader, IModelSession* session,
    const TExpressionString& expression, bool ignoreSelectionFilters, const TDependencyCallback& callback,
    const std::vector<TUID>& levels, int32_t level, bool withFilters) {
  TTable* table = settings.GetTable(reader.MultiDataSet());

  auto aggregate = std::make_unique<TAttributeAggregate>(table, expression.Settings());
  TView& view = *aggregate->GetViewForTree();
  for (const TUID& uid : levels) {
    auto viewLevel = std::make_unique<TViewLevel>(&view);
    // Derived from the level count, so that equal requests make equal aggregates.
    const auto count = static_cast<uint64_t>(view.LevelCount() + 1);
    // If the view starts with just the records level, the first attribute gets count 2 and the
    // number 1002 and goes to index 0, the second gets 1003 and goes to index 1. The order of the
    // attributes is thus kept.
    viewLevel->FUID = TUID::Combine(TUID::TempId(), TUID(0, count + 1000));
    viewLevel->SortMethod = soDoNotSort;
    // Before the records level, after the levels made so far.
    TViewLevel* inserted = view.InsertLevel(std::move(viewLevel), view.LevelCount() - 1);
    inserted->SetGUIAttribute({uid, ""});
  }
  TViewSettings& viewSettings = view.Settings;
  viewSettings.AlwaysShowComplete = settings.AlwaysShowComplete;
  viewSettings.PeriodPreviousType = settings.GetPeriodPreviousType(*table, callback);
  // A native chart's constant count is made with other settings than the view's: only its text is taken.
  viewSettings.NumPeriodPreviousExpression.SetText(settings.GetNumPeriodPreviousExpression().Text());
  viewSettings.RootFilter = settings.RootFilter;
  if (withFilters) {
    // The lists are joined in the view's own copy, so the item's settings stay unchanged.
    viewSettings.ActiveFiltersList = settings.ActiveFiltersList;
    viewSettings.ActiveFiltersList.insert(viewSettings.ActiveFiltersList.end(), settings.UserFiltersList.begin(), settings.UserFiltersList.end());
    if (!ignoreSelectionFilters) {
      // The session is needed on this path alone; a null one fails the assertion here.
      for (const TUID& uid : lu::assert_not_null(session)->SelectionFilterUIDs()) {
        TControlRef ref;
        ref.UID = uid;
        viewSettings.ActiveFiltersList.push_back(ref);
      }
    }
  }
  // With two attributes, -1 becomes level 2, the innermost; with none it becomes 0.
  aggregate->SetTreeExpression(expression.Text(), level == -1 ? static_cast<int32_t>(levels.size()) : level);
  // The UID and names are the same for every request, so they cannot make two equal requests
  // differ.
  aggregate->SetUID(TUID::TempId());
  aggregate->SetName("internal_DashboardItemExpression");
  aggregate->SetDisplayName("internal_DashboardItemExpression");
  aggregate->FAvailability = aaPrivate;
  aggregate->TempAttributeFor = taDashboardItemTreeExpression;
  // The table may hand back an equal aggregate it already holds, so only the returned pointer is
  // used from here on, and the callback gets that one's UID.
  auto* result = lu::assert_cast<TAttributeAggregate>(table->AddCacheableTemporaryTableItem(std::move(aggregate)));
  callback(result->UID());
  return result;
}

}  // namespace DudizezAzevoz

#pragma once

#include "UAssert.h"
#include "model/UDashboardItemSettings.h"
#include "model/UExpressionString.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TDashboardItem;
class TLoadSave;
class TTable;

// The filter part of a dashboard-item context: the filter lists and previous-period settings that act.
struct TDashboardItemFilters {
  std::vector<TControlRef> ActiveFilterList;
  TPeriodFilterPrevious PeriodPreviousType = pfpNone;
  TExpressionString NumPeriodPrevious;
  std::vector<TControlRef> UserFiltersList;

  TDashboardItemFilters();
  TDashboardItemFilters(std::vector<TControlRef> activeFilterList, TPeriodFilterPrevious periodPreviousType,
                        TExpressionString numPeriodPrevious, std::vector<TControlRef> userFiltersList);
  TDashboardItemFilters(const TDashboardItemFilters&) = default;
  TDashboardItemFilters(TDashboardItemFilters&&) = default;
  TDashboardItemFilters& operator=(const TDashboardItemFilters&) = default;
  TDashboardItemFilters& operator=(TDashboardItemFilters&&) = default;

  // The filter part as the settings give it for the table of their item: a native chart decides its
  // period type from its axis in that table; without a table the settings' own type. An empty number
  // of periods stays empty.
  static TDashboardItemFilters FromSettings(const TDashboardItemSettings& settings, const TTable* table);
  // "ActiveFilterList", "PeriodPreviousType" and "NumPeriodPrevious"; the user filters are not stored.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The dashboard context of an expression: the dashboard item it belongs to, or none, and the filters
// that act there. The default one is the context without a dashboard item.
struct TDashboardItemOrSettings {
  TDashboardItem* Item = nullptr;
  bool HasSettings = false;
  TDashboardItemFilters Filters;
  // The previous-period settings of Filters are those of the expressions' holder, not the item's: a
  // chart's values compile in the context of a temporary chart whose settings carry none of their own.
  bool PreviousPeriodsGiven = false;

  TDashboardItemOrSettings() = default;
  // The context without a dashboard item, where a caller has none to give.
  TDashboardItemOrSettings(std::nullptr_t) {}
  // The item with the settings it holds (its GetSettingsConst) and its table, whose filters act on it;
  // an item without settings has the default filters. ForItem asks the item where its class is known.
  TDashboardItemOrSettings(TDashboardItem* item, const TDashboardItemSettings* itemSettings, const TTable* table)
      : Item(item) {
    if (item == nullptr || itemSettings == nullptr) return;
    Filters = TDashboardItemFilters::FromSettings(*itemSettings, table);
    HasSettings = true;
  }
  explicit TDashboardItemOrSettings(TDashboardItemFilters filters) : HasSettings(true), Filters(std::move(filters)) {}
  // Bare settings of the table they belong to; a missing table or one of another UID is a broken
  // invariant. Null settings give the default filters.
  template <class Table>
  TDashboardItemOrSettings(const TDashboardItemSettings* settings, const Table* table) {
    if (settings == nullptr) return;
    LU_ASSERT_REPORT(table != nullptr && table->UID() == settings->TableName.UID,
                     "table && table->UID() == settings->TableName", __LINE__,
                     "Dashboard setting's table should match the given tabe");
    if constexpr (std::is_base_of_v<TTable, std::remove_cv_t<Table>>)
      Filters = TDashboardItemFilters::FromSettings(*settings, table);
    else  // a stand-in that knows only its UID has no axis to look at
      Filters = TDashboardItemFilters::FromSettings(*settings, nullptr);
    HasSettings = true;
  }
  TDashboardItemOrSettings(const TDashboardItemOrSettings&) = default;
  TDashboardItemOrSettings& operator=(const TDashboardItemOrSettings&) = default;

  // The item with the filters of its settings (the default filters when it has none). The item's
  // class must be complete where this is called, which the model folders below the items never see.
  template <class Item>
  static TDashboardItemOrSettings ForItem(Item* item) {
    return TDashboardItemOrSettings(static_cast<TDashboardItem*>(item),
                                    item != nullptr ? item->GetSettingsConst() : nullptr,
                                    item != nullptr ? item->GetTable() : nullptr);
  }
};

}  // namespace DudizezAzevoz

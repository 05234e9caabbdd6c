/*
 * Makes or finds a table's selected-records item without knowing its concrete class: the type list
 * creates the item by its registered name, the interface sets it up, and the table keeps it or an
 * equal one.
 */
#include "tableitems/USelectedRecordsItem.h"

#include "UAssert.h"
#include "lu/assert_cast.h"
#include "tableitems/UWithOutput.h"

#include <memory>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The registered name of the controls' class behind the interface.
constexpr const char* SelectedRecordsTypeName = "TableItemPropagatedSelectedRecords";

// The lookup runs on the first call and its result is kept, so the type must be registered before
// that call.
const TTableItem::TTypeList::Entry& SelectedRecordsEntry() {
  static const TTableItem::TTypeList::Entry* const entry = TTableItem::TypeList().FindByName(SelectedRecordsTypeName);
  LU_ASSERT_MSG(entry != nullptr, std::string(SelectedRecordsTypeName) + " is not a registered table-item type");
  return *entry;
}

}  // namespace

ISelectedRecordsItem& MakeSelectedRecordsItem(TTable& table, TFilterBySelectionFilters byNotSelectionFilters,
                                              const std::vector<TTableItem*>& controls,
                                              const TRecordSelection* excludedRecords,
                                              const TDashboardItemSettings& settings,
                                              const TDependencyCallback& callback) {
  std::unique_ptr<TTableItem> item = SelectedRecordsEntry().creator(&table);
  lu::assert_cast<ISelectedRecordsItem>(item.get())
      ->SetUp(byNotSelectionFilters, controls, excludedRecords, settings, callback);
  // SetUp has to come first, as the settings decide which item is equal. The item returned may be
  // another than the one passed in, so only kept is used from here on.
  TTableItem* kept = with_output_detail::KeepCacheableTemporary(table, std::move(item), "PropagatedSelectedRecords",
                                                                taPropagatedSelectedRecords, aaPrivate);
  kept->EnsureInitialized();
  return *lu::assert_cast<ISelectedRecordsItem>(kept);
}

}  // namespace DudizezAzevoz

#include "tableitems/UScopedTableItem.h"

#include "UAssert.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "service/UTimings.h"
#include "tableitems/UTableItem.h"
#include "tables/UDependencyTracker.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <exception>
#include <string>

namespace DudizezAzevoz {

ScopedTableItem::ScopedTableItem(TTable& table, std::unique_ptr<TTableItem> item, const TDependencyCallback& callback)
    : FItem(table.AddAttribute(lu::assert_not_null(std::move(item)), false, false)),
      FCallback(callback),
      FUncaught(std::uncaught_exceptions()) {
  FItem->FAllowDeinitialize = false;
}

ScopedTableItem::~ScopedTableItem() noexcept(false) {
  // A report that fails leaves the items to be removed all the same; its failure goes on afterwards.
  std::exception_ptr reportFailure;
  try {
    ReportDependencies();
  } catch (...) {
    reportFailure = std::current_exception();
  }
  // More exceptions in flight than at construction: one is unwinding this scope, and a second one
  // leaving the destructor would terminate the process.
  const auto failed = [this](const char* what, const std::exception& e) {
    if (std::uncaught_exceptions() == FUncaught) throw;
    Log(std::string(what) + e.what());
  };
  try {
    RemoveItems();
  } catch (const std::exception& e) {
    failed("Error: Request-scoped item not removed: ", e);
  }
  if (!reportFailure) return;
  try {
    std::rethrow_exception(reportFailure);
  } catch (const std::exception& e) {
    failed("Error: What a request-scoped item read was not reported: ", e);
  }
}

void ScopedTableItem::ReportDependencies() const {
  if (!FItem->Initialized()) return;
  // The item itself is gone once the guard ends; what it read is what the outer computation read.
  for (const TUID& uid : FItem->Dependencies())
    if (uid != FItem->UID()) FCallback(uid);
}

void ScopedTableItem::RemoveItems() {
  FItem->FAllowDeinitialize = true;
  TMultiDataSet* dataSet = lu::assert_not_null(lu::assert_not_null(FItem->Table())->MultiDataSet);
  TTimings& timings = Timings();
  const auto timing = timings.StartItem("ScopedTableItem", tsOther, FItem->UID(), "");
  timings.Lap("ScopedTableItem", "DetermineRemovalOrder", "", "");
  const std::vector<TTableItemRef> order = DetermineRemovalOrder(FItem, dataSet);
  timings.Lap("ScopedTableItem", "After DetermineRemovalOrder", "", "");
  timings.Lap("ScopedTableItem", "Actual removals", "", "");
  for (const TTableItemRef& ref : order) {
    TTableItem* item = lu::assert_not_null(dataSet->GetAttributeByUIDNoCreate(ref.UID));
    LU_ASSERT(!item->SaveInApplication());
    item->Table()->RemoveAttribute(item, adRemoveAndDescendents, catUnknown);
  }
  timings.Lap("ScopedTableItem", "After removals", "", "");
}

}  // namespace DudizezAzevoz

/*
 * Collects what went wrong while tables and their attributes were initialized and reports it as
 * issues. The two scans are independent walks over the same data set, one for tables and one for
 * the attributes in them. In both, the all flag decides whether an object not yet initialized is
 * initialized on the spot or passed over. The attribute scan adds checks by kind of attribute
 * before it reads the fatal errors.
 */
#include "checks/UInitializationChecks.h"

#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTablePersistent.h"
#include "model/UModelReader.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "ukiv/UKiv.h"

#include <typeinfo>
#include <vector>

namespace DudizezAzevoz {

namespace {

void ThrowWhenCanceled() {
  if (IsCancelRequested()) throw QueryCanceledException();
}

void ReportTableIssue(const TTable& table, const std::string& message, const TApplicationIssueCallback& report) {
  TApplicationIssue issue;
  issue.ItemRef.Add("itemid", table.UID().ToString());
  issue.ItemRef.Add("itemtype", "table");
  issue.ItemPath = table.Name();
  issue.Message = message;
  issue.Type = pmGenericError;
  report(issue);
}

void ReportItemIssue(TTableItem& item, const std::string& message, TApplicationIssueType type,
                     const TApplicationIssueCallback& report) {
  TApplicationIssue issue;
  issue.ItemRef.Add("itemid", item.UID().ToString());
  issue.ItemRef.Add("itemtype", "attribute");
  // "Margin" in table "Sales" gives "Sales.Margin"; an item without a table gives ".Margin".
  issue.ItemPath = (item.Table() != nullptr ? item.Table()->Name() : std::string()) + "." + item.ListName();
  issue.Message = message;
  issue.Type = type;
  report(issue);
}

void CheckExpressionAttribute(TAttributeExpression& attribute, const TApplicationIssueCallback& report) {
  const TInvariantType invariant = attribute.InvariantType();
  if (invariant != itNone && !attribute.InvariantHolds(true)) {
    LU_ASSERT_REPORT(invariant != itInfoBackwardCompat, "false", __LINE__, "Invariant type not implemented");
    // Only itWarning lowers the issue to a warning; any other kind that gets here is reported as
    // an error.
    ReportItemIssue(attribute, "Invariant failed.", invariant == itWarning ? pmInvariantWarning : pmInvariantError,
                    report);
  }
  // Runs whether or not the invariant held, so one attribute can give an invariant issue and its
  // warnings together.
  for (const TKivMessage& message : attribute.Warnings) ReportItemIssue(attribute, message.Text, message.Type, report);
}

// Whether the data-source attribute's input column is there; none when the table has loaded no data
// yet and so cannot tell.
std::optional<bool> InputColumnFound(const TAttributeDatasource& attribute) {
  if (attribute.Initialized()) return attribute.FInputColumnFound;
  auto* table = dynamic_cast<TTableDataSet*>(attribute.Table());
  // A table of another kind, or none, answers false and not "unknown", so the caller may report
  // the column as missing.
  if (table == nullptr) return false;
  if (!table->dataLoaded()) return std::nullopt;
  return table->Data().FindAttributeValues(attribute.FInputDataAttribute) != nullptr;
}

}  // namespace

void ScanTableInitializationErrors(IModelReader& application, const TApplicationIssueCallback& report, bool all) {
  // The list is a local copy, so tables added to the data set during Initialize do not disturb the
  // loop.
  const std::vector<TTable*> tables = application.MultiDataSet().GetTables();
  for (TTable* table : tables) {
    ThrowWhenCanceled();
    // Without all, nothing is initialized and only messages already collected are reported. With
    // all, Initialize runs first, so the loop below sees its messages too.
    if (!all && !table->Initialized()) continue;
    if (!table->Initialized()) table->Initialize();
    for (const std::string& message : table->FInitMessages) ReportTableIssue(*table, message, report);
  }
}

void ScanTableItemInitializationErrors(IModelReader& application, const TApplicationIssueCallback& report, bool all) {
  const std::vector<TTable*> tables = application.MultiDataSet().GetTables();
  for (TTable* table : tables) {
    const std::vector<TTableItem*> items = table->GetAttributes();
    for (TTableItem* item : items) {
      ThrowWhenCanceled();
      if (item->TempAttributeFor != taNone || item->Availability() == aaHidden) continue;
      if (!all && !item->Initialized()) continue;
      if (auto* expression = dynamic_cast<TAttributeExpression*>(item)) CheckExpressionAttribute(*expression, report);
      // An exact type test: classes derived from TAttributeDatasource are left out, whereas the
      // cast above also accepts derived expression attributes.
      if (typeid(*item) == typeid(TAttributeDatasource)) {
        // This comes before Initialize below, which is why InputColumnFound has to cope with an
        // attribute that is not initialized.
        const std::optional<bool> found = InputColumnFound(static_cast<TAttributeDatasource&>(*item));
        // An unknown answer gives no issue, and attributes of persistent tables are exempt even
        // when the column is absent.
        if (found.has_value() && !*found && dynamic_cast<TTablePersistent*>(table) == nullptr)
          ReportItemIssue(*item, "Input attribute not found.", pmInputAttributeNotFound, report);
      }
      // Ghost items are neither initialized here nor searched for fatal errors.
      if (typeid(*item) == typeid(TTableItemGhost)) continue;
      if (!item->Initialized()) item->Initialize();
      // Read after Initialize, so errors raised by that call are included.
      for (const std::string& message : item->FFatalErrors) {
        ThrowWhenCanceled();
        ReportItemIssue(*item, message, pmExpressionError, report);
      }
    }
  }
}

}  // namespace DudizezAzevoz

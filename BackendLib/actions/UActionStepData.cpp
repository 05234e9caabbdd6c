/*
 * Runs the steps that change data: the expression of an attribute, a record of an editable table,
 * the rows of a persistent table or the contents of a live datasource table. An Execute finds its
 * target by the stored UID, evaluates its expressions or hands them on unevaluated, and changes
 * the target. The two deprecated steps set FExecuted before they do their work, so their later
 * plain returns count as success; the other steps set it last, and a return without a target
 * leaves it as it was.
 */
#include "actions/UActionStepData.h"

#include "StringConvert.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboardItem.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTablePersistent.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <limits>
#include <string>

namespace DudizezAzevoz {

namespace {

// The step's attribute when the owner's table may use it: its own, a global one or the broken
// reference; resolved for its table.
TTableItem* UsableAttribute(const TActionStepAttributeExpression& step) {
  TTableItem* found = step.FOwner->Table()->FindAttributeByUID(step.FAttributeRef.UID, loSearchCurrentTableAndGlobals);
  return found != nullptr ? found->ResolveForTable(TBaseOptions(), found->Table()) : nullptr;
}

// The node at which the action runs: the clicked node of a chart, none otherwise.
TTreeMapNodeConst ScopeNode(const TActionAndScope& scope) {
  // Node 0 is a valid node, so only a negative index or a scope without a level gives NullNode.
  // EvaluateExpression makes the same test.
  return scope.Level != nullptr && scope.NodeIndex >= 0 ? scope.Level->Node(scope.NodeIndex) : NullNode;
}

}  // namespace

void TActionStepSetAttribute::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  ReportWarning("Using deprecated SetAttribute action step, use session scoped persistent table instead.", &context);
  FExecuted = true;
  const std::string value = Evaluate(0, scope, &context);
  TTableItem* attribute = UsableAttribute(*this);
  // Not an ActionExecuteError, so it ends the request instead of failing just this step.
  if (attribute == nullptr) throw lu::exception("Attribute not found");
  auto* expression = dynamic_cast<TAttributeExpression*>(attribute);
  // An attribute of another kind is left alone, yet the step counts as run because the mark is
  // already set.
  if (expression == nullptr) return;
  if (!expression->Initialized()) expression->EnsureInitialized();
  // The value becomes expression text, so a string needs quotes to be read as a literal: abc is
  // stored as 'abc', while the number 5 stays 5.
  const std::string text = expression->DataType() == adtString ? QuotedStr(value) : value;
  const std::string before = expression->Expression();
  expression->SetExpression(text);
  // Setting the same text again keeps the attribute's state; only a changed text drops it.
  if (text != before) expression->DeInitialize("ActionSetAttribute");
}

void TActionStepDBSetRowAttribute::Execute(const TActionAndScope& scope, TActionExecutionContext&) {
  IModelReader* application = ModelReader();
  TTableItem* attribute =
      application != nullptr ? application->MultiDataSet().GetAttributeByUIDNoCreate(FAttributeRef.UID) : nullptr;
  if (attribute == nullptr) return;
  auto* table = dynamic_cast<TTablePersistent*>(attribute->Table());
  if (table == nullptr) return;
  // The expression goes to the table unevaluated, with the owner's table, the clicked item and the
  // node as its context, so FValues is not touched.
  table->SetRowAttribute(*attribute, Expression(0), FOwner->Table(), nullptr,
                         TDashboardItemOrSettings::ForItem(scope.Element), ScopeNode(scope));
  FExecuted = true;
}

TActionStepSetDataRecordToValue::TActionStepSetDataRecordToValue()
    : TActionStepAttributeExpression(asrAttribute, StepExpression(eslScalar, ertInteger, ""),
                                     StepExpression(eslScalar, ertAny, "")) {}

void TActionStepSetDataRecordToValue::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  ReportWarning("Using deprecated SetDataRecord action step, use session scoped persistent table instead.", &context);
  FExecuted = true;
  auto* attribute = dynamic_cast<TAttributeDatasource*>(UsableAttribute(*this));
  // A missing attribute ends here too, since the cast of null gives null.
  if (attribute == nullptr) throw lu::exception("Cast failed");
  auto* table = dynamic_cast<TTableEdit*>(attribute->Table());
  if (table == nullptr) return;
  // Each evaluation replaces FValues, so both results are held as texts of their own.
  const std::string value = Evaluate(1, scope, &context, true);
  const std::string recordText = Evaluate(0, scope, &context, true);
  int64_t record = 0;
  // The number is parsed as 64 bits and checked before the cast to 32: 3000000000 parses but
  // exceeds 2147483647, so nothing is written instead of a wrapped record number being used.
  if (!TryStrToInt64(recordText, record) || record < std::numeric_limits<int32_t>::min() ||
      record > std::numeric_limits<int32_t>::max())
    return;
  if (table->SetAttributeValueForRecord(attribute->Name(), value, static_cast<int32_t>(record)))
    attribute->DeInitialize("Action step SetrecordToValue");
}

TActionStepDBDeleteTableRows::TActionStepDBDeleteTableRows()
    : TActionStepPersistentDB(asrTable, EmptyStepExpression(), EmptyStepExpression()) {}

void TActionStepDBDeleteTableRows::Execute(const TActionAndScope&, TActionExecutionContext&) {
  TTablePersistent* table = PersistentTable();
  if (table == nullptr) return;
  table->DeleteSelectedRecords();
  FExecuted = true;
}

TActionStepDBAddTableRow::TActionStepDBAddTableRow()
    : TActionStepPersistentDB(asrTable, EmptyStepExpression(), EmptyStepExpression()) {}

void TActionStepDBAddTableRow::Execute(const TActionAndScope&, TActionExecutionContext&) {
  TTablePersistent* table = PersistentTable();
  if (table == nullptr) return;
  table->AddRecord();
  FExecuted = true;
}

TActionStepDBSelectTableRows::TActionStepDBSelectTableRows()
    : TActionStepPersistentDB(
          asrTable, StepExpression(eslScalar, ertBoolean, "// example: Persistentrow(RowID) = any(records).RowID"),
          EmptyStepExpression()) {}

void TActionStepDBSelectTableRows::Execute(const TActionAndScope& scope, TActionExecutionContext&) {
  TTablePersistent* table = PersistentTable();
  if (table == nullptr) return;
  // Like the row attribute step, this passes the expression itself, since one evaluated value
  // could not decide row by row.
  table->SelectRecords(Expression(0), FOwner->Table(), nullptr, TDashboardItemOrSettings::ForItem(scope.Element),
                       ScopeNode(scope));
  FExecuted = true;
}

TActionStepRefreshTableData::TActionStepRefreshTableData()
    : TActionStepAttributeExpression(asrTable, EmptyStepExpression(), EmptyStepExpression()) {}

void TActionStepRefreshTableData::Execute(const TActionAndScope&, TActionExecutionContext& context) {
  IModelReader* application = ModelReader();
  TTableDatasourceCommon* table = nullptr;
  if (application != nullptr && !FTableRef.UID.empty())
    for (TTable* each : application->MultiDataSet().GetTables())
      if (each->UID() == FTableRef.UID) table = dynamic_cast<TTableDatasourceCommon*>(each);
  // Null stands for four cases that share one warning: no model, an empty reference, a UID that no
  // table has, and a table that is not a datasource table.
  if (table == nullptr) {
    ReportWarning("Refresh table data not supported on non-datasource tables.", &context);
    return;
  }
  if (!table->FLiveData) {
    ReportWarning("Refresh table data not supported on non-live datasource tables.", &context);
    return;
  }
  // The old data must be dropped first; Initialize then builds the table again within the step, so
  // steps after this one find it initialized.
  table->DeInitialize(doRefreshData, "action refrash data executed.");
  table->Initialize();
  FExecuted = true;
}

}  // namespace DudizezAzevoz

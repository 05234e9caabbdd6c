#pragma once

// The steps that change data: a record of an editable table, the rows of persistent tables and the
// data of live datasource tables. The deprecated expression-attribute step is in
// UActionStepExpression.h with the row step it turns into.

#include "actions/UActionStepExpression.h"

namespace DudizezAzevoz {

// Deprecated: sets the record the first expression numbers, in the editable table of the step's
// attribute, to the value of the second.
class TActionStepSetDataRecordToValue final : public TActionStepAttributeExpression {
 public:
  TActionStepSetDataRecordToValue();

  TKivResultTypes ExpressionResultType(size_t index) const override { return index == 0 ? mrtNumber : mrtAnyScalar; }
  // "Cast failed" for an attribute that is no datasource attribute; a record number that is no 32-bit
  // integer changes nothing.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Deletes the rows of the persistent table that were selected last.
class TActionStepDBDeleteTableRows final : public TActionStepPersistentDB {
 public:
  TActionStepDBDeleteTableRows();

  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Adds one row to the persistent table; it becomes the selection.
class TActionStepDBAddTableRow final : public TActionStepPersistentDB {
 public:
  TActionStepDBAddTableRow();

  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Selects the rows of the persistent table for which the first expression holds; the table evaluates
// it per row.
class TActionStepDBSelectTableRows final : public TActionStepPersistentDB {
 public:
  TActionStepDBSelectTableRows();

  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Reloads a live datasource table; any other table warns and is not marked.
class TActionStepRefreshTableData final : public TActionStepAttributeExpression {
 public:
  TActionStepRefreshTableData();

  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

}  // namespace DudizezAzevoz

#pragma once

// The steps that change what the end user sees: another dashboard or dashboard item, a message, and
// the selection applied or cleared.

#include "actions/UActionStepExpression.h"

namespace DudizezAzevoz {

// Opens the dashboard whose marked UID (letter 'D') the first expression gives; an internal name
// still works, with a warning that the lookup should be by UID.
class TActionStepGotoDashboard final : public TActionStepAttributeExpression {
 public:
  TActionStepGotoDashboard();

  TKivResultTypes ExpressionResultType(size_t) const override { return mrtViewName; }
  // An empty result warns and changes nothing; a UID whose leading escape was trimmed away by the
  // attribute that stored it, and a dashboard that does not exist, fail the request.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Opens the dashboard item whose marked UID (letter 'S') the first expression gives, on its dashboard.
class TActionStepGotoDashboardItem final : public TActionStepAttributeExpression {
 public:
  TActionStepGotoDashboardItem();

  TKivResultTypes ExpressionResultType(size_t) const override { return mrtViewName; }
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Shows the text of the first expression in the browser: a ".showmessage" client command that the
// request's reply carries under "actioncode", and an audit entry.
class TActionStepShowMessage final : public TActionStepAttributeExpression {
 public:
  TActionStepShowMessage();

  TKivResultTypes ExpressionResultType(size_t) const override { return mrtAnyScalar; }
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Applies the selection to the active dashboard item's table (first expression true) or clears the end
// user's filters (false). Without an active dashboard item it warns and is not marked.
class TActionStepHandleSelection final : public TActionStepAttributeExpression {
 public:
  TActionStepHandleSelection();

  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

}  // namespace DudizezAzevoz

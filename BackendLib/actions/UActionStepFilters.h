#pragma once

// The steps that set the values of a control and add or remove the end user's filter on an attribute.

#include "actions/UActionStepExpression.h"

namespace DudizezAzevoz {

class TTableItemControl;

// Makes the values of the first expression the selection of the control the step names, and
// propagates it to the linked filters.
class TActionStepSetFilter final : public TActionStepAttributeExpression {
 public:
  TActionStepSetFilter();

  // A set for list boxes and period filters, a set or a scalar for selectors and range filters, a
  // scalar for every other control or none.
  TKivResultTypes ExpressionResultType(size_t index) const override;
  // ActionExecuteError "Control not found" when the control is gone; an item that is no control
  // changes nothing.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;

 private:
  TTableItemControl* Control() const;
};

// Adds the end user's filter on the attribute whose marked UID (letter 'A') the first expression gives,
// on the dashboard of the clicked item (else the active one), and gives it the values of the second.
class TActionStepAddFilter final : public TActionStepAttributeExpression {
 public:
  TActionStepAddFilter();

  TKivResultTypes ExpressionResultType(size_t index) const override {
    return index == 0 ? mrtAttributeName : mrtAnySet;
  }
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Removes the end user's filter on the attribute whose marked UID the first expression gives.
class TActionStepRemoveFilter final : public TActionStepAttributeExpression {
 public:
  TActionStepRemoveFilter();

  TKivResultTypes ExpressionResultType(size_t) const override { return mrtAttributeName; }
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

}  // namespace DudizezAzevoz

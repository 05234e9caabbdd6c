#pragma once

// The steps that run other actions (once per value, or when a condition holds) and the mail step.

#include "actions/UActionStepExpression.h"

#include <string>

namespace DudizezAzevoz {

// The base of the steps that run the actions their expressions name.
class TActionStepExecuteAction : public TActionStepAttributeExpression {
 public:
  using TActionStepAttributeExpression::TActionStepAttributeExpression;

  // The action a text names: a marked UID (letter 'A') by UID, else by user name in the owner's table
  // and then over the data set, with a warning that the lookup should be by UID. An action of another
  // table that is not global is taken in the table of the context's action item; none without one.
  TTableItemAction* FindAction(const std::string& text, const TActionExecutionContext* context);

 protected:
  // Runs the action for the step's scope; a failing step inside it is that action's issue.
  void RunAction(TTableItemAction& action, const TActionAndScope& scope, TActionExecutionContext& context);
};

// Runs an action once per value of the first expression, with the value stored in a variable: a
// datasource attribute of a global persistent table of session scope. The variable ends empty.
class TActionStepForEach final : public TActionStepExecuteAction {
 public:
  TActionStepForEach();

  TKivResultTypes ExpressionResultType(size_t index) const override;
  // A cancel of the request ends the loop at once and leaves the variable at the last value.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Runs the actions of the second expression, in order, when the first displays as "true" (any case).
class TActionStepIfDo final : public TActionStepExecuteAction {
 public:
  TActionStepIfDo();

  TKivResultTypes ExpressionResultType(size_t index) const override;
  // The expression step's form; converting old names turns a quoted action name of the second
  // expression into a reference by UID.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Sends a mail through the server's mail settings: the recipients of the first expression, the body of
// the second (its first value is the subject and its second the body when it gives two).
class TActionStepSetSendMail final : public TActionStepAttributeExpression {
 public:
  TActionStepSetSendMail();

  TKivResultTypes ExpressionResultType(size_t index) const override {
    return index == 0 ? mrtAnySetOrScalar : mrtAnySet;
  }
  // Audits the mail with the password masked; ActionExecuteError "Unable to send mail." when sending
  // fails. Under a check run only the expressions are evaluated.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

}  // namespace DudizezAzevoz

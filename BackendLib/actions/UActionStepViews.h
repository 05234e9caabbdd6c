#pragma once

// The steps that act on the view shown or open a page: sorting the active view by a header, and
// opening a web address.

#include "actions/UActionStepExpression.h"

#include <string>

namespace DudizezAzevoz {

class TViewSettings;

// Sorts the view by a clicked header: expression 1 gives the header text, expression 2 whether a newly
// chosen header sorts ascending ("True"/"False").
class TActionStepSetLevelSort final : public TActionStepAttributeExpression {
 public:
  TActionStepSetLevelSort();

  TKivResultTypes ExpressionResultType(size_t) const override { return mrtAnyScalar; }

  // Evaluates the header text at the clicked node (the clicked overlay's name and marked UID are
  // offered to the expression) and records it in the active view's settings: when the settings of the
  // chart clicked already hold that header, the direction flips, otherwise the header is stored with
  // the direction of expression 2 (ascending unless it reads as false; an empty expression 2 sorts
  // ascending). Without an active view nothing changes. An expression with errors fails the step
  // ("Errors in expression: '...'").
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;

  // Records the header: clicking the header the view is sorted by again flips the direction; another
  // header is stored with the direction of ascendingText (false unless it reads "true", any case).
  static void ApplyHeader(TViewSettings& settings, const std::string& header, const std::string& ascendingText);
};

// Opens the web address of its first expression; the request that runs the action sends the address to
// the browser (TTableItemAction::GetUrl), and only for the first step of an action. Running the step
// only marks it.
class TActionStepOpenWebsite final : public TActionStepAttributeExpression {
 public:
  TActionStepOpenWebsite();

  TKivResultTypes ExpressionResultType(size_t) const override { return mrtAnyScalar; }
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;

  // Whether the browser may open the address: a "javascript:" or "data:" address (leading blanks and
  // letter case aside) would run in the end user's page.
  static bool IsSafeAddress(const std::string& address);
};

}  // namespace DudizezAzevoz
